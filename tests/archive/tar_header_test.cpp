// Tar headers recognised by their checksum, as every tar tool writes them.
#include "archive/tar_header.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace dorvane {
namespace {

// Each command is run by the real tool inside the temporary directory and leaves an archive called
// t there. Only its first kTarBlockSize bytes are looked at, the header block of the first entry,
// so the test covers the header variants and not the entries' data.
TEST(TarHeaderTest, EveryFormatOfGnuTarAndBsdtarIsATar) {
  testing::TempDir dir;
  testing::WriteFile(dir.path() / "f", "data");
  const std::string d = "'" + dir.path().string() + "'";
  for (const char* command :
       {"tar --format=v7 -cf t -C %s f", "tar --format=gnu -cf t -C %s f",
        "tar --format=posix -cf t -C %s f", "bsdtar --format ustar -cf t -C %s f",
        "bsdtar --format pax -cf t -C %s f"}) {
    SCOPED_TRACE(command);
    std::string line = command;
    line.replace(line.find("%s"), 2, d);
    testing::RunTool("cd " + d + " && " + line);
    const std::string tar = testing::ReadFile(dir.path() / "t");
    EXPECT_TRUE(IsTarHeader(tar.substr(0, kTarBlockSize)));
    std::string damaged = tar.substr(0, kTarBlockSize);
    // Flipping the lowest bit of one header byte moves the byte sum by exactly one, so it no
    // longer agrees with the checksum stored in the same block.
    damaged[10] ^= 1;
    EXPECT_FALSE(IsTarHeader(damaged));
  }
  // A block of zeros is how tar marks the end of an archive, so it must not pass for a header. A
  // string shorter than a block is refused as well.
  EXPECT_FALSE(IsTarHeader(std::string(kTarBlockSize, '\0')));
  EXPECT_FALSE(IsTarHeader("short"));
}

TEST(TarHeaderTest, TarExtensionIsAddedOnce) {
  EXPECT_EQ(WithTarExtension(u"a"), u"a.tar");
  // The extension is matched without regard to case, and only at the end of the name: ".tar" in
  // the middle of a.tar.x does not count.
  EXPECT_EQ(WithTarExtension(u"a.TAR"), u"a.TAR");
  EXPECT_EQ(WithTarExtension(u"a.tar.x"), u"a.tar.x.tar");
}

}  // namespace
}  // namespace dorvane

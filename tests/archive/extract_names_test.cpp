// Names of items without a marked encoding: read in the OEM code page (the setting, else the
// one paired with the ANSI code page), a zip's Unicode path field when its checksum matches,
// and an item whose bytes are no text of the code page skipped, never renamed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "archive_test_util.h"
#include "library_fixture.h"
#include "own_process.h"

namespace dorvane::testing {
namespace {

using Tree = std::map<std::string, std::string>;

/// The OEM code page setting of this run: settings are read once per load, so the table at
/// the end runs these tests again once per setting.
std::string OemSetting() {
  const char* setting = std::getenv("DORVANE_OEM_CODEPAGE");
  return setting != nullptr ? setting : "";
}

class ExtractNamesTest : public LibraryTest {
 protected:
  Tree ExtractZip(const std::string& zip) {
    WriteFile(dir.path() / "a.zip", zip);
    const auto out = dir.path() / "out";
    std::filesystem::remove_all(out);
    EXPECT_TRUE(Call("ExtractArc", {dir / "a.zip", out.string()}).ok);
    return TreeOf(out);
  }
};

TEST_F(ExtractNamesTest, EightBitNamesAreReadInTheOemCodePage) {
  const struct {
    const char* setting;  // DORVANE_OEM_CODEPAGE; empty: the locale's pairing (UTF-8: 866)
    const char* name;     // bytes as stored
    const char* expected;
  } cases[] = {
      {"", "\xE2\xA5\xE1\xE2.txt", "тест.txt"},
      {"866", "\xE2\xA5\xE1\xE2.txt", "тест.txt"},
      {"850", "caf\x82.txt", "café.txt"},
      {"CP852", "\xA5.txt", "ą.txt"},
      // Shift JIS: the second byte of 表 is 0x5C, which is no separator here.
      {"932", "\x95\x5C.txt", "表.txt"},
      {"932", "d/\x8A\xBF\x8E\x9A.txt", "d/漢字.txt"},
      {"936", "\xD6\xD0.txt", "中.txt"},
      // Arabic DOS, which glibc's iconv lacks.
      {"720", "\xAB\xE9\x9F\xEA.txt", "سلام.txt"},
  };
  bool ran = false;
  for (const auto& c : cases) {
    if (c.setting != OemSetting()) continue;
    SCOPED_TRACE(c.expected);
    ran = true;
    EXPECT_EQ(ExtractZip(StoredZip({{c.name, "data"}})),
              (std::string(c.expected).find('/') != std::string::npos
                   ? Tree{{"d/", ""}, {c.expected, "data"}}
                   : Tree{{c.expected, "data"}}));
  }
  EXPECT_TRUE(ran) << "no case for the setting " << OemSetting();
}

TEST_F(ExtractNamesTest, BytesThatAreNoTextOfTheCodePageSkipTheItem) {
  // 0x81 0x20 is no Shift JIS character: the item is not written under any other name.
  if (OemSetting() != "932")
    GTEST_SKIP() << "a case of the table below, with the OEM code page 932";
  WriteFile(dir.path() / "a.zip", StoredZip({{"\x81 .txt", "lost"}, {"ok.txt", "ok"}}));
  const auto out = dir.path() / "out";
  const auto outcome = Call("ExtractArc", {dir / "a.zip", out.string()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(host::Utf8(outcome.error).find(": the name is no text of the OEM code page"),
            std::string::npos)
      << host::Utf8(outcome.error);
  EXPECT_EQ(TreeOf(out), (Tree{{"ok.txt", "ok"}}));
}

TEST_F(ExtractNamesTest, ZipUnicodePathFieldCountsWhenItsChecksumMatches) {
  const std::string stored = "\xE2\xA5\xE1\xE2.txt";  // тест.txt in CP866
  EXPECT_EQ(ExtractZip(ZipWithUnicodePath(stored, "мир.txt", true)), (Tree{{"мир.txt", "data"}}));
  // A field whose checksum is not that of the stored name is stale: the stored name counts.
  EXPECT_EQ(ExtractZip(ZipWithUnicodePath(stored, "мир.txt", false)), (Tree{{"тест.txt", "data"}}));
}

// Code page 720 (Arabic DOS), which glibc's iconv lacks: names written byte for byte by
// zip and by arj.
TEST_F(ExtractNamesTest, ArabicDosNamesOfRealArchives) {
  if (OemSetting() != "720")
    GTEST_SKIP() << "a case of the table below, with the OEM code page 720";
  const std::string name = "\xAB\xE9\x9F\xEA.txt";  // سلام.txt in code page 720
  RunTool("cd " + Quoted(dir.path()) + " && printf data > '" + name +
          "' && LC_ALL=C zip -q a.zip '" + name + "' && LC_ALL=C arj a a.arj '" + name +
          "' >/dev/null");
  for (const char* archive : {"a.zip", "a.arj"}) {
    SCOPED_TRACE(archive);
    const auto out = dir.path() / (std::string("out-") + archive);
    const auto outcome = Call("ExtractArc", {dir / archive, out.string()});
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    EXPECT_EQ(TreeOf(out), (Tree{{"سلام.txt", "data"}}));
  }
}

// A case of the table below per ANSI code page (DORVANE_CODEPAGE), with the character its OEM code
// page reads from the byte 0xA5, as the ANSI code page writes it on disk (a byte in hexadecimal).
TEST_F(ExtractNamesTest, TheOemCodePageIsThePairOfTheAnsiOne) {
  const char* expected = std::getenv("DORVANE_TEST_OEM_NAME_BYTE");
  if (expected == nullptr) GTEST_SKIP() << "a case of the table below";
  const std::string on_disk(1, static_cast<char>(std::stoi(expected, nullptr, 16)));
  EXPECT_EQ(ExtractZip(StoredZip({{"\xA5.txt", "data"}})), (Tree{{on_disk + ".txt", "data"}}));
}

TEST_F(ExtractNamesTest, NamesTheCodePageCannotHoldAreSkippedAndReported) {
  if (std::string(std::getenv("DORVANE_CODEPAGE") ? std::getenv("DORVANE_CODEPAGE") : "") !=
      "CP1251") {
    GTEST_SKIP() << "a case of the table below, with the code page CP1251";
  }
  // Neither name has a character of CP1251: each is skipped, never both written as "?.txt".
  WriteFile(dir.path() / "a.zip",
            StoredZip({{"表.txt", "one"}, {"漢.txt", "two"}, {"ok.txt", "ok"}}, true));
  const auto out = dir.path() / "out";
  const auto outcome = Call("ExtractArc", {dir / "a.zip", out.string()});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(host::Utf8(outcome.error), "Archive \"" + dir / "a.zip" +
                                           "\" was not fully extracted: " +
                                           "?.txt: the name cannot be written in the code page; " +
                                           "?.txt: the name cannot be written in the code page");
  EXPECT_EQ(TreeOf(out), (Tree{{"ok.txt", "ok"}}));
}

TEST_F(ExtractNamesTest, ABadSettingIsRefusedBeforeAnythingIsWritten) {
  const char* expected = std::getenv("DORVANE_TEST_EXPECTED_ERROR");
  if (!InOwnProcess() || expected == nullptr) GTEST_SKIP() << "a case of the table below";
  // Only ASCII names: the setting is refused even where no name would need it.
  WriteFile(dir.path() / "a.zip", StoredZip({{"x.txt", "x"}}));
  const auto outcome = Call("ExtractArc", {dir / "a.zip", dir / "out"});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(host::Utf8(outcome.error), expected);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "x.txt"));
}

OwnProcessCase BadOemCase(const char* name, const char* setting) {
  return {name,
          "*ABadSettingIsRefusedBeforeAnythingIsWritten",
          {{"DORVANE_OEM_CODEPAGE", setting},
           {"DORVANE_TEST_EXPECTED_ERROR",
            "The setting oem_codepage = \"" + std::string(setting) +
                "\" of the environment variable DORVANE_OEM_CODEPAGE is not valid: it must be "
                "the number of a code page this system decodes, such as 866 or CP866. Correct "
                "the value or remove the setting."}}};
}

/// The OEM code page paired with an ANSI code page: the byte 0xA5 as each OEM code page reads
/// it, in the bytes the ANSI code page writes it on disk.
OwnProcessCase PairedOemCase(const char* name, const char* code_page, const char* on_disk) {
  return {name,
          "*TheOemCodePageIsThePairOfTheAnsiOne",
          {{"DORVANE_CODEPAGE", code_page}, {"DORVANE_TEST_OEM_NAME_BYTE", on_disk}}};
}

/// The OEM code page setting; 932 also has bytes that are no text of it, and 720 names that
/// real archivers wrote.
OwnProcessCase OemSettingCase(const char* name, const char* setting) {
  std::string filter = "*EightBitNamesAreReadInTheOemCodePage";
  if (std::string(setting) == "932") filter += ":*NoTextOfTheCodePage*";
  if (std::string(setting) == "720") filter += ":*RealArchives";
  return {name, filter, {{"DORVANE_OEM_CODEPAGE", setting}}};
}

INSTANTIATE_TEST_SUITE_P(
    Names, OwnProcessTest,
    ::testing::Values(
        PairedOemCase("OemOf_CP1252", "CP1252", "D1"),  // 850 gives Ñ
        PairedOemCase("OemOf_CP1250", "CP1250", "B9"),  // 852 gives ą
        PairedOemCase("OemOf_CP1251", "CP1251", "E5"),  // 866 gives е
        OwnProcessCase{
            "UnheldIn_CP1251", "*NamesTheCodePageCannotHold*", {{"DORVANE_CODEPAGE", "CP1251"}}},
        OemSettingCase("OemSetting_850", "850"), OemSettingCase("OemSetting_CP852", "CP852"),
        OemSettingCase("OemSetting_932", "932"), OemSettingCase("OemSetting_936", "936"),
        OemSettingCase("OemSetting_720", "720"), BadOemCase("BadOem_word", "xyz"),
        BadOemCase("BadOem_CP_alone", "CP"), BadOemCase("BadOem_unknown", "99999")),
    OwnProcessCaseName);

}  // namespace
}  // namespace dorvane::testing

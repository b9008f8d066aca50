// ExtractArc under threads, races and faults: calls at once on separate and shared objects,
// a tree changed under a running call, failing items, damaged archives and other users' files.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "archive_test_util.h"
#include "library_fixture.h"

namespace dorvane::testing {
namespace {

using Tree = std::map<std::string, std::string>;
namespace fs = std::filesystem;

class ExtractIntegrityTest : public LibraryTest {
 protected:
  std::string Out() const { return dir / "out"; }
  Tree OutTree() const { return TreeOf(dir.path() / "out"); }
  void Zip(const fs::path& archive, const Tree& files) {
    std::vector<std::pair<std::string, std::string>> entries(files.begin(), files.end());
    WriteFile(archive, StoredZip(entries));
  }
  void Sh(const std::string& command) { RunTool("cd " + Quoted(dir.path()) + " && " + command); }
};

// Thread t's archive: files of its own and a nested zip of more, so that every call also
// scans, expands and deletes.
Tree ThreadArchiveTree(int t) {
  Tree expected;
  for (int f = 0; f < 20; ++f) {
    expected["t" + std::to_string(t) + "/f" + std::to_string(f) + ".txt"] =
        "thread " + std::to_string(t) + " file " + std::to_string(f);
  }
  return expected;
}

void MakeThreadArchive(const fs::path& archive, int t) {
  const Tree files = ThreadArchiveTree(t);
  std::vector<std::pair<std::string, std::string>> outer, inner;
  int i = 0;
  for (const auto& [name, content] : files)
    (i++ % 2 == 0 ? outer : inner).emplace_back(name, content);
  outer.emplace_back("nested/inner" + std::to_string(t) + ".zip", StoredZip(inner));
  WriteFile(archive, StoredZip(outer));
}

Tree ExpectedThreadTree(int t) {
  Tree expected = ThreadArchiveTree(t);
  expected["t" + std::to_string(t) + "/"] = "";
  expected["nested/"] = "";
  return expected;
}

TEST_F(ExtractIntegrityTest, EightThreadsOnSeparateAndSharedObjects) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 4;
  for (int t = 0; t < kThreads; ++t)
    MakeThreadArchive(dir.path() / ("a" + std::to_string(t) + ".zip"), t);
  WriteFile(dir.path() / "digest.bin", "The quick brown fox jumps over the lazy dog");
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "one shared object" : "an object per thread");
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        host::HostMemory memory;
        std::unique_ptr<host::Component> own;
        if (!shared) own = std::make_unique<host::Component>(TheLibrary(), memory);
        host::Component& object = shared ? *component : *own;
        for (int round = 0; round < kRounds; ++round) {
          const fs::path out = dir.path() / ("out" + std::to_string(t) + "-" +
                                             std::to_string(round) + (shared ? "s" : "p"));
          const host::CallOutcome outcome = object.Call(
              u"ExtractArc",
              {host::Utf16(dir / ("a" + std::to_string(t) + ".zip")), host::Utf16(out.string())});
          if (!outcome.ok) failures[t] += "call failed: " + host::Utf8(outcome.error) + "\n";
          if (TreeOf(out) != ExpectedThreadTree(t))
            failures[t] += "wrong tree in " + out.string() + "\n";
          const host::CallOutcome digest =
              object.Call(u"FileMD5", {host::Utf16(dir / "digest.bin")});
          if (!digest.ok || digest.text != u"9E107D9D372BB6826BD81D3542A419D6") {
            failures[t] += "wrong digest\n";
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  }
}

}  // namespace
}  // namespace dorvane::testing

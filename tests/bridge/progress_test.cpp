// The progress callback through the real library: reports that grow to their total on the
// calling thread only, a stop that ends a call cleanly, and hosts that never register.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "archive_test_util.h"

namespace dorvane::testing {
namespace {

namespace fs = std::filesystem;

// Several blocks of the cipher and the digest, and items the engine reports on while it
// decodes them; sparse, so that making them costs no disk.
constexpr uintmax_t kLargeFile = 8ull << 20;
constexpr uintmax_t kLargeItem = 4ull << 20;
constexpr int kLargeItems = 4;

struct Report {
  int32_t method;
  std::u16string method_name;
  uint64_t bytes_done, bytes_total, items_done, items_total;
  std::u16string item;
  bool final;
  std::thread::id thread;
};

/// Registers itself for the calling thread's calls while it lives, and keeps every report;
/// with stop_at, answers "stop" from that report on.
class Recorder {
 public:
  explicit Recorder(size_t stop_at = 0) : stop_at_(stop_at) {
    EXPECT_NE(TheLibrary().set_progress_callback, nullptr) << "the library has no such export";
    if (TheLibrary().set_progress_callback != nullptr) {
      TheLibrary().set_progress_callback(&Recorder::OnProgress, this);
    }
  }
  ~Recorder() {
    if (TheLibrary().set_progress_callback != nullptr) {
      TheLibrary().set_progress_callback(nullptr, nullptr);
    }
  }

  std::vector<Report> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  static int32_t DV_STDCALL OnProgress(void* context, const DvProgress* progress) {
    auto& self = *static_cast<Recorder*>(context);
    std::lock_guard lock(self.mutex_);
    EXPECT_EQ(progress->Size, sizeof(DvProgress));
    self.reports_.push_back(
        {progress->Method, reinterpret_cast<const char16_t*>(progress->MethodName),
         progress->BytesDone, progress->BytesTotal, progress->ItemsDone, progress->ItemsTotal,
         reinterpret_cast<const char16_t*>(progress->Item), progress->Final != 0,
         std::this_thread::get_id()});
    return self.stop_at_ != 0 && self.reports_.size() >= self.stop_at_ ? DV_PROGRESS_STOP
                                                                       : DV_PROGRESS_CONTINUE;
  }

  size_t stop_at_;
  std::mutex mutex_;
  std::vector<Report> reports_;
};

/// The temporaries a call of the library would leave: hidden ".dorvane-" names.
std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().starts_with(".dorvane-")) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

void MakeSparse(const fs::path& path, uintmax_t size) {
  WriteFile(path, "");
  fs::resize_file(path, size);
}

class ProgressTest : public ExtractionTest {
 protected:
  /// A directory of large items and a small one, and (with_archive) a 7z, a zip and a tar
  /// of it (read by the engine, on several threads, and through libarchive on POSIX).
  void MakeLargeTree(bool with_archive) {
    for (int i = 0; i < kLargeItems; ++i) {
      MakeSparse(dir.path() / "src" / ("f" + std::to_string(i) + ".bin"), kLargeItem);
    }
    WriteFile(dir.path() / "src" / "small.txt", "small");
    if (!with_archive) return;
    // Packed by the engine itself, so that the test needs no shell where there is none.
    ASSERT_TRUE(Call("PackDir", {dir / "src", dir / "large.7z", ".7Z"}).ok);
    ASSERT_TRUE(Call("PackDir", {dir / "src", dir / "large.zip", ".ZIP"}).ok);
#ifndef _WIN32
    Sh("cd src && tar cf ../large.tar .");
#endif
  }
};

TEST_F(ProgressTest, ReportsGrowToTheTotalOnTheCallingThreadAndEndOnce) {
  MakeSparse(dir.path() / "large.bin", kLargeFile);
  const host::CallOutcome plain = Call("FileMD5", {dir / "large.bin"});
  ASSERT_TRUE(plain.ok) << host::Utf8(plain.error);

  Recorder recorder;
  const host::CallOutcome reported = Call("FileMD5", {dir / "large.bin"});
  ASSERT_TRUE(reported.ok) << host::Utf8(reported.error);
  EXPECT_EQ(reported.text, plain.text);

  const std::vector<Report> reports = recorder.reports();
  ASSERT_GE(reports.size(), 2u) << "a report on the way and the final one";
  uint64_t done = 0;
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE("report " + std::to_string(i));
    const Report& report = reports[i];
    EXPECT_EQ(report.method, component->LookupMethod(u"FileMD5"));
    EXPECT_EQ(report.method_name, u"FileMD5");
    EXPECT_EQ(report.thread, std::this_thread::get_id());
    EXPECT_EQ(report.bytes_total, kLargeFile);
    EXPECT_GE(report.bytes_done, done);
    EXPECT_LE(report.bytes_done, report.bytes_total);
    EXPECT_EQ(report.final, i + 1 == reports.size());
    done = report.bytes_done;
  }
  EXPECT_LT(reports.front().bytes_done, kLargeFile);
  EXPECT_EQ(reports.back().bytes_done, kLargeFile);
}

TEST_F(ProgressTest, OnlyTheRegisteringThreadsCallsReport) {
  MakeSparse(dir.path() / "large.bin", kLargeFile);
  Recorder recorder;
  host::CallOutcome other;
  std::thread([&] { other = Call("FileMD5", {dir / "large.bin"}); }).join();
  EXPECT_TRUE(other.ok) << host::Utf8(other.error);
  EXPECT_TRUE(recorder.reports().empty());
  // Calls with nothing to do, and methods that report nothing, call it not at all.
  EXPECT_TRUE(Call("FileMD5", {dir / "missing.bin"}).ok);
  EXPECT_TRUE(Call("GetGUID").ok);
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(ProgressTest, PackingAndExtractionReportTheirItems) {
  MakeLargeTree(false);
  {
    Recorder recorder;
    ASSERT_TRUE(Call("PackDir", {dir / "src", dir / "packed.7z", ".7Z"}).ok);
    const std::vector<Report> reports = recorder.reports();
    ASSERT_FALSE(reports.empty());
    const Report& last = reports.back();
    EXPECT_TRUE(last.final);
    EXPECT_EQ(last.items_total, kLargeItems + 1u);
    EXPECT_EQ(last.items_done, kLargeItems + 1u);
    EXPECT_EQ(last.bytes_done, last.bytes_total);
    EXPECT_EQ(last.bytes_total, kLargeItems * kLargeItem + 5);
  }
  Recorder recorder;
  ASSERT_TRUE(Call("ExtractArc", {dir / "packed.7z", Out()}).ok);
  const std::vector<Report> reports = recorder.reports();
  ASSERT_GE(reports.size(), 2u);
  const Report& last = reports.back();
  EXPECT_TRUE(last.item == u"small.txt" || last.item.starts_with(u"f")) << "the last item";
  EXPECT_TRUE(last.final);
  EXPECT_EQ(last.items_done, kLargeItems + 1u);
  EXPECT_EQ(last.bytes_done, kLargeItems * kLargeItem + 5);
  EXPECT_EQ(last.bytes_total, last.bytes_done);
}

TEST_F(ProgressTest, AStopEndsTheCallWithWholeItemsAndNoTemporaries) {
  MakeLargeTree(true);
  MakeSparse(dir.path() / "large.bin", kLargeFile);
  WriteFile(dir.path() / "old.bin", "old");
  WriteFile(dir.path() / "old.7z", "old");
  const struct {
    const char* method;
    std::vector<std::string> args;
    std::string untouched;  // a file the call would have replaced
    bool total_known;       // libarchive tells no total ahead
  } cases[] = {
      {"FileMD5", {dir / "large.bin"}, "", true},
      {"FLCript", {dir / "large.bin", dir / "old.bin"}, "old.bin", true},
      {"FLDeCript", {dir / "large.bin", dir / "old.bin"}, "old.bin", true},
      {"PackDir", {dir / "src", dir / "old.7z", ".7Z"}, "old.7z", true},
      {"PackFile", {dir / "large.bin", dir / "old.7z", ".7Z"}, "old.7z", true},
      {"ExtractArc", {dir / "large.7z", dir / "out/7z"}, "", true},
      {"ExtractArc", {dir / "large.zip", dir / "out/zip"}, "", true},
#ifndef _WIN32
      {"ExtractArc", {dir / "large.tar", dir / "out/tar"}, "", false},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Recorder recorder(1);
    const host::CallOutcome outcome = Call(c.method, c.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(host::Utf8(outcome.error), "Cancelled");
    EXPECT_FALSE(outcome.text);
    const std::vector<Report> reports = recorder.reports();
    ASSERT_GE(reports.size(), 2u) << "the stop came from a report on the way";
    EXPECT_TRUE(reports.back().final);
    if (c.total_known) {
      EXPECT_LT(reports.back().bytes_done, reports.back().bytes_total);
    }
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>());
    if (!c.untouched.empty()) {
      EXPECT_EQ(ReadFile(dir.path() / c.untouched), "old");
    }
  }
  // Whatever extraction left is whole.
#ifdef _WIN32
  const char* const formats[] = {"7z", "zip"};
#else
  const char* const formats[] = {"7z", "zip", "tar"};
#endif
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(fs::exists(dir.path() / "out" / format));
    size_t extracted = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out" / format)) {
      SCOPED_TRACE(entry.path().string());
      if (entry.is_directory()) continue;
      EXPECT_EQ(entry.file_size(), entry.path().filename() == "small.txt" ? 5 : kLargeItem);
      ++extracted;
    }
    EXPECT_LT(extracted, kLargeItems + 1u) << "stopped before the end";
  }
  // The next call, without a stop, goes through.
  Recorder recorder;
  EXPECT_TRUE(Call("FLCript", {dir / "large.bin", dir / "old.bin"}).ok);
  EXPECT_EQ(fs::file_size(dir.path() / "old.bin"), kLargeFile);
}

}  // namespace
}  // namespace dorvane::testing

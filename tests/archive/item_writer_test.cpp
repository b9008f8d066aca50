// The item writer on its own, over a real sink in a fresh directory: the same tree and record
// whether its steps are done on the reader's thread or behind it, whatever the thread count.
#include "archive/item_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "archive/crc32.h"
#include "platform/error.h"
#include "work/open_file_allowance.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("item_writer_test." + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// Every entry below root: a file's content, a folder as "/".
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      tree[name] = "/";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      tree[name] = content.str();
    }
  }
  return tree;
}

std::vector<std::string> RecordOf(const ItemSink& sink) {
  std::vector<std::string> record;
  for (const ExtractionProblem& problem : sink.problems()) {
    record.push_back(problem.subject + ": " + problem.reason);
  }
  return record;
}

ItemHeader File(std::u16string path) {
  ItemHeader header;
  header.path = std::move(path);
  return header;
}

ItemHeader Folder(std::u16string path) {
  ItemHeader header = File(std::move(path));
  header.kind = ItemKind::kDirectory;
  return header;
}

/// Writes an item's data in pieces of a few bytes, as a reader hands them on; false once a
/// write failed.
bool WriteInPieces(WriterItem& item, const std::string& data, size_t piece = 3) {
  for (size_t at = 0; at < data.size(); at += piece) {
    if (!item.Write(data.data() + at, std::min(piece, data.size() - at))) return false;
  }
  return true;
}

struct Case {
  WritePolicy policy;
  unsigned threads;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.policy == WritePolicy::kInline   ? "Inline"
                     : info.param.policy == WritePolicy::kBehind ? "Behind"
                                                                 : "Apart") +
         std::to_string(info.param.threads);
}

class ItemWriterTest : public ::testing::TestWithParam<Case> {
 protected:
  ItemWriterTest()
      : budget_(GetParam().threads),
        root_(Directory::Open(NativePath(dir_.path().string()))),
        sink_(root_, {}) {}

  /// One item through the writer, its data in pieces, ended as given.
  void Put(ItemWriter& writer, ItemHeader header, const std::string& data, ItemEnd end = {}) {
    ItemWriter::Start start = writer.Begin(std::move(header), data.size());
    if (start.item == nullptr) return;
    WriteInPieces(*start.item, data);
    start.item->End(std::move(end));
  }

  TempDir dir_;
  ThreadBudget budget_;
  Directory root_;
  ItemSink sink_;
};

TEST_P(ItemWriterTest, ItemsRecordsAndTheLaterOfTwoAtOnePlaceComeOutAsIfWrittenInTurn) {
  {
    ItemWriter writer(sink_, GetParam().policy, budget_);
    EXPECT_EQ(writer.behind(), GetParam().policy == WritePolicy::kBehind && GetParam().threads > 1);
    Put(writer, Folder(u"d"), "");
    Put(writer, File(u"d/a.txt"), "first a");
    writer.Record(u"listed.txt", "wrong password");
    Put(writer, File(u"../escape.txt"), "outside");
    Put(writer, File(u"d/broken.bin"), "half of it", ItemEnd::Failed("CRC error"));
    Put(writer, File(u"d/a.txt"), "second a");
    Put(writer, File(u"d/e/deep.txt"), std::string(50, 'x'));
    // A file where a later item needs a folder: that item cannot be placed.
    Put(writer, File(u"d/f"), "file");
    Put(writer, File(u"d/f/g.txt"), "below a file");
    writer.Finish();
  }
  const std::map<std::string, std::string> expected_tree = {{"d", "/"},
                                                            {"d/a.txt", "second a"},
                                                            {"d/e", "/"},
                                                            {"d/e/deep.txt", std::string(50, 'x')},
                                                            {"d/f", "file"}};
  EXPECT_EQ(TreeOf(dir_.path()), expected_tree);
  ASSERT_EQ(sink_.problems().size(), 4u) << ::testing::PrintToString(RecordOf(sink_));
  EXPECT_EQ(sink_.problems()[0].reason, "wrong password");
  EXPECT_NE(sink_.problems()[0].subject.find("listed.txt"), std::string::npos);
  EXPECT_NE(sink_.problems()[1].subject.find("escape.txt"), std::string::npos);
  EXPECT_NE(sink_.problems()[2].subject.find("broken.bin"), std::string::npos);
  EXPECT_EQ(sink_.problems()[2].reason, "CRC error");
  EXPECT_NE(sink_.problems()[3].subject.find("g.txt"), std::string::npos);
}

TEST_P(ItemWriterTest, ASkippedItemIsRecordedOnceAndItsDataGoesNowhere) {
  ItemWriter writer(sink_, GetParam().policy, budget_);
  ItemWriter::Start start = writer.Begin(File(u"/etc/absolute.txt"), 4);
  if (writer.behind()) {
    // Known only on the lane: the data is taken and dropped there.
    ASSERT_EQ(start.outcome, ItemStart::Outcome::kWrite);
    WriteInPieces(*start.item, "data");
    start.item->End(ItemEnd::Failed("data error"));
  } else {
    EXPECT_EQ(start.outcome, ItemStart::Outcome::kSkipped);
    EXPECT_EQ(start.item, nullptr);
  }
  writer.Finish();
  EXPECT_TRUE(TreeOf(dir_.path()).empty());
  ASSERT_EQ(sink_.problems().size(), 1u) << ::testing::PrintToString(RecordOf(sink_));
  EXPECT_NE(sink_.problems()[0].subject.find("absolute.txt"), std::string::npos);
}

TEST_P(ItemWriterTest, AnItemThatCannotBePlacedEndsTheWritingAndLeavesTheItemsBefore) {
  ItemWriter writer(sink_, GetParam().policy, budget_);
  Put(writer, File(u"before.txt"), "kept");
  bool raised = false;
  try {
    // An item without a path: its place is the output directory itself.
    Put(writer, File(u""), "never");
    // Behind the reader the error is heard once the lane met it; the reader then stops.
    for (int i = 0; i < 1000 && !writer.failed() && writer.behind(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (writer.behind()) {
      EXPECT_TRUE(writer.failed());
    }
    writer.Finish();
  } catch (const Error& error) {
    raised = true;
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create file", 0), 0u) << error.what();
  }
  EXPECT_TRUE(raised);
  const std::map<std::string, std::string> expected = {{"before.txt", "kept"}};
  EXPECT_EQ(TreeOf(dir_.path()), expected);
}

TEST_P(ItemWriterTest, DataThatEndedEarlyPassesOnlyWhenTheFileHoldsWhatTheArchiveGives) {
  const std::string data = "whole data";
  const ItemEnd::Whole whole{data.size(), Crc32Update(0, data.data(), data.size())};
  {
    ItemWriter writer(sink_, GetParam().policy, budget_);
    Put(writer, File(u"whole.txt"), data, ItemEnd::Failed("data after the end", whole));
    Put(writer, File(u"short.txt"), "whole dat", ItemEnd::Failed("data after the end", whole));
    Put(writer, File(u"unchecked.txt"), data, ItemEnd::Failed("data after the end"));
    writer.Finish();
  }
  const std::map<std::string, std::string> expected = {{"whole.txt", data}};
  EXPECT_EQ(TreeOf(dir_.path()), expected);
  EXPECT_EQ(sink_.problems().size(), 2u) << ::testing::PrintToString(RecordOf(sink_));
}

TEST_P(ItemWriterTest, ALargeFileIsWrittenWholeAndSeeksWhereItIsWrittenHere) {
  std::string data(5 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  {
    ItemWriter writer(sink_, GetParam().policy, budget_);
    ItemWriter::Start start = writer.Begin(File(u"large.bin"), data.size());
    ASSERT_EQ(start.outcome, ItemStart::Outcome::kWrite);
    EXPECT_TRUE(WriteInPieces(*start.item, data, 64 << 10));
    ItemOutput* output = start.item->output();
    EXPECT_EQ(output == nullptr, writer.behind());
    // Where it is at hand, the file holds every byte written before.
    if (output != nullptr) {
      EXPECT_EQ(output->file()->Size(), data.size());
    }
    start.item->End({});
    writer.Finish();
  }
  EXPECT_EQ(TreeOf(dir_.path())["large.bin"], data);
}

TEST_P(ItemWriterTest, AnItemLeftWithoutItsEndLeavesNothing) {
  {
    ItemWriter writer(sink_, GetParam().policy, budget_);
    ItemWriter::Start start = writer.Begin(File(u"cut.txt"), 8);
    WriteInPieces(*start.item, "cut short");
    start.item.reset();
    writer.Finish();
  }
  EXPECT_TRUE(TreeOf(dir_.path()).empty());
}

// A reader may begin the next item before it lets go of one it gave up on: that one's end
// touches only itself.
TEST_P(ItemWriterTest, AnItemGivenUpOnLeavesTheNextOneWhole) {
  {
    ItemWriter writer(sink_, GetParam().policy, budget_);
    ItemWriter::Start given_up = writer.Begin(File(u"cut.txt"), 9);
    WriteInPieces(*given_up.item, "cut short");
    ItemWriter::Start next = writer.Begin(File(u"next.txt"), 10);
    ASSERT_NE(next.item, nullptr);
    WriteInPieces(*next.item, "whole item");
    given_up.item.reset();
    next.item->End({});
    writer.Finish();
  }
  const std::map<std::string, std::string> expected = {{"next.txt", "whole item"}};
  EXPECT_EQ(TreeOf(dir_.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, ItemWriterTest,
    ::testing::Values(Case{WritePolicy::kInline, 1}, Case{WritePolicy::kInline, 8},
                      Case{WritePolicy::kBehind, 1}, Case{WritePolicy::kBehind, 2},
                      Case{WritePolicy::kBehind, 8}, Case{WritePolicy::kApart, 1},
                      Case{WritePolicy::kApart, 2}, Case{WritePolicy::kApart, 8}),
    CaseName);

TEST(ItemWriterBoundTest, TheDataBehindTheReaderStaysWithinItsBound) {
  TempDir dir;
  ThreadBudget budget(2);
  Directory root = Directory::Open(NativePath(dir.path().string()));
  ItemSink sink(root, {});
  // The lane stalls once it placed the first file, until the reader has gone as far as it can.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  sink.set_on_placed([&](const Directory&, const ItemParts&, const std::optional<FileIdentity>&) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
  });
  constexpr size_t kPiece = 64 << 10;
  constexpr size_t kTotal = 32 << 20;
  std::atomic<size_t> pushed{0};
  ItemWriter writer(sink, WritePolicy::kBehind, budget);
  ASSERT_TRUE(writer.behind());
  std::thread reader([&] {
    ItemWriter::Start first = writer.Begin(File(u"first.txt"), 1);
    first.item->Write("1", 1);
    first.item->End({});
    ItemWriter::Start second = writer.Begin(File(u"second.bin"), kTotal);
    const std::string piece(kPiece, 's');
    for (size_t done = 0; done < kTotal; done += kPiece) {
      second.item->Write(piece.data(), piece.size());
      pushed += kPiece;
    }
    second.item->End({});
  });
  // Wait until the reader stops getting further.
  for (size_t last = SIZE_MAX; pushed != last && pushed < kTotal;) {
    last = pushed;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_LE(pushed.load(), size_t{4 << 20} + kPiece);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  reader.join();
  writer.Finish();
  EXPECT_EQ(fs::file_size(dir.path() / "second.bin"), kTotal);
}

// Small files written apart while the process's allowance of open files is nearly or wholly
// taken: a batch goes a few files (or one) at a time, and a file that cannot be made still
// leaves every file before it and none after it.
TEST(ItemWriterOpenFilesTest, WithFewOpenFilesLeftAFailureLeavesTheFilesBeforeItOnly) {
  constexpr int kFiles = 40;
  constexpr int kFailing = 25;
  for (const size_t left : {size_t{0}, size_t{3}}) {
    SCOPED_TRACE("open files left: " + std::to_string(left));
    OpenFileAllowance& allowance = OpenFileAllowance::Process();
    const OpenFileAllowance::Grant taken = allowance.TryTake(allowance.left() - left);
    TempDir dir;
    ThreadBudget budget(8);
    Directory root = Directory::Open(NativePath(dir.path().string()));
    ItemSink sink(root, {});
    std::map<std::string, std::string> expected;
    bool raised = false;
    try {
      ItemWriter writer(sink, WritePolicy::kApart, budget);
      for (int i = 0; i < kFiles && !writer.failed(); ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // A folder name longer than any system allows: the file cannot be made.
        const std::string path = i == kFailing ? std::string(300, 'n') + "/" + name : name;
        ItemWriter::Start start =
            writer.Begin(File(std::u16string(path.begin(), path.end())), name.size());
        ASSERT_NE(start.item, nullptr);
        WriteInPieces(*start.item, name);
        start.item->End({});
        if (i < kFailing) expected[name] = name;
      }
      writer.Finish();
    } catch (const Error& error) {
      raised = true;
      EXPECT_EQ(std::string(error.what()).rfind("Cannot create", 0), 0u) << error.what();
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(TreeOf(dir.path()), expected);
  }
}

}  // namespace
}  // namespace dorvane

#include "archive/early_archives.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/ascii.h"
#include "platform/text.h"

namespace dorvane {
namespace {

// Taken archives waiting or being extracted, per thread, before the top archive's sink waits:
// the rest of the top archive is written no faster than they are read and gone.
constexpr size_t kUnfinishedPerThread = 2;
// Taken archives are extracted on up to this many threads.
constexpr size_t kMaxEarlyThreads = 8;

/// The name's extension without its dot, in capitals.
std::string UpperExtensionOf(const NativeString& name) {
  std::string extension = UpperAnsi(AsciiExtensionOf(NativePath::FromNative(name)));
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  return extension;
}

}  // namespace

NestedExtraction::EarlyArchives::EarlyArchives(NestedExtraction& run, PlaceClaims claims)
    : run_(run), claims_(std::move(claims)) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  thread_count_ = std::min(cores, kMaxEarlyThreads);
  // Each taken archive spreads its items over its share of the cores.
  thread_share_ = static_cast<unsigned>((cores + thread_count_ - 1) / thread_count_);
  for (size_t i = 0; i < thread_count_; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads: the others take more
    }
  }
  thread_count_ = threads_.size();
  if (thread_count_ == 0) stopping_ = true;  // nothing is taken: all is left
}

NestedExtraction::EarlyArchives::~EarlyArchives() {
  Stop();
}

bool NestedExtraction::EarlyArchives::MayTake(const NativeString& name) {
  const std::string extension = UpperExtensionOf(name);
  return extension == "ZIP" || extension == "7Z";
}

bool NestedExtraction::EarlyArchives::MayBeVolume(const NativeString& name) {
  const std::string extension = UpperExtensionOf(name);
  const size_t digits_from = !extension.empty() && IsAsciiLetter(extension[0]) ? 1 : 0;
  return extension.size() >= digits_from + 2 &&
         std::all_of(extension.begin() + static_cast<std::ptrdiff_t>(digits_from), extension.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

void NestedExtraction::EarlyArchives::Placed(const Directory& parent, const ItemParts& parts) {
  const NativeString& name = parts.back();
  // What the scan after the top archive would find there.
  if (!IsArchiveName(name)) return;
  const EntryStatus status = parent.Status(name);
  if (status.type != EntryType::kFile || !status.owned_by_caller) return;
  {
    std::lock_guard<std::mutex> lock(run_.kept_mutex_);
    if (run_.kept_.count(RememberedOf(status)) != 0) return;
  }
  FoundArchive found{ItemParts(parts.begin(), parts.end() - 1), name, status};
  std::unique_lock<std::mutex> lock(mutex_);
  if (!MayTake(name) || stopping_) {
    left_.push_back(std::move(found));
    return;
  }
  changed_.wait(lock,
                [this] { return stopping_ || unfinished_ < thread_count_ * kUnfinishedPerThread; });
  if (stopping_) {
    left_.push_back(std::move(found));
    return;
  }
  waiting_.push_back(std::move(found));
  ++unfinished_;
  changed_.notify_all();
}

void NestedExtraction::EarlyArchives::Work() {
  for (;;) {
    FoundArchive found;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      found = std::move(waiting_.front());
      waiting_.pop_front();
    }
    try {
      Extract(found);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --unfinished_;
    changed_.notify_all();
  }
}

void NestedExtraction::EarlyArchives::Extract(const FoundArchive& found) {
  std::optional<OpenedArchive> opened;
  std::optional<std::vector<NativeString>> places;
  {
    std::lock_guard<std::mutex> lock(open_mutex_);
    // Gone, changed or kept: as the first pass would find it.
    opened = run_.OpenFound(found);
    if (!opened) return;
    // A set's volumes, or items that could meet others: the first pass reads it as usual.
    places = opened->reader->ItemPlaces();
    if (!opened->reader->SetVolumePaths().empty() || !places || !claims_.ClaimApart(*places)) {
      run_.handled_paths_.erase(RelativeKey(found));
      opened.reset();
      std::lock_guard<std::mutex> left_lock(mutex_);
      left_.push_back(found);
      return;
    }
  }
  opened->reader->set_thread_share(thread_share_);
  std::vector<std::string> failures;
  run_.ExtractOpened(*opened, failures, false);
  {
    // Done: an archive taken after it that meets it is extracted after it, as in order.
    std::lock_guard<std::mutex> lock(open_mutex_);
    claims_.Release(*places);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.insert(failures_.end(), failures.begin(), failures.end());
}

void NestedExtraction::EarlyArchives::Finish(std::vector<std::string>& failures,
                                             std::vector<FoundArchive>& left) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return unfinished_ == 0; });
  }
  Stop();
  if (error_) std::rethrow_exception(error_);
  failures.insert(failures.end(), failures_.begin(), failures_.end());
  left = std::move(left_);
}

void NestedExtraction::EarlyArchives::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Not taken after all: they stay where they are (the run is ending).
    for (FoundArchive& found : waiting_) left_.push_back(std::move(found));
    unfinished_ -= waiting_.size();
    waiting_.clear();
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace dorvane

// The files that writers of the whole process may hold open beside their other work, shared by
// every call on every thread: a share of the descriptors the system allows the process, so that
// writers on many threads leave the host and every other open of the process their room.
// Taken without waiting: a writer granted fewer files than it asked for holds fewer at once.
#pragma once

#include <atomic>
#include <cstddef>

namespace dorvane {

class OpenFileAllowance {
 public:
  /// Files of the allowance, held until destroyed (or moved from).
  class Grant {
   public:
    Grant() = default;
    Grant(Grant&& other) noexcept;
    Grant& operator=(Grant&& other) noexcept;
    Grant(const Grant&) = delete;
    Grant& operator=(const Grant&) = delete;
    /// Gives the files back.
    ~Grant();

    size_t files() const { return files_; }

   private:
    friend class OpenFileAllowance;
    Grant(OpenFileAllowance* allowance, size_t files) : allowance_(allowance), files_(files) {}
    void Release();

    OpenFileAllowance* allowance_ = nullptr;
    size_t files_ = 0;
  };

  /// The process's allowance: a quarter of the descriptors the system allows it, sized on
  /// first use and kept (never destroyed: grants may be held until the process ends).
  static OpenFileAllowance& Process();

  explicit OpenFileAllowance(size_t files) : left_(files) {}
  OpenFileAllowance(const OpenFileAllowance&) = delete;
  OpenFileAllowance& operator=(const OpenFileAllowance&) = delete;

  /// As many files as are left now, up to `most`: maybe none. Never waits, and takes no
  /// lock, so that a fork while another thread takes or gives leaves the child's allowance
  /// usable.
  Grant TryTake(size_t most);
  /// The files not granted now.
  size_t left() const { return left_.load(); }

 private:
  std::atomic<size_t> left_;
};

}  // namespace dorvane

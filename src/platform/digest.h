// Message digests from the system's cryptography library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dorvane {

/// The MD5 digest (RFC 1321) of a message given in consecutive pieces of any size.
class Md5Digest {
 public:
  using Value = std::array<uint8_t, 16>;

  /// Raises Error when the system's MD5 cannot be had.
  Md5Digest();
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;
  ~Md5Digest();

  /// Adds the next piece of the message.
  void Update(const void* data, size_t size);
  /// The digest of everything added, in RFC 1321's output byte order. Call once.
  Value Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dorvane

/*
 * Computes an MD5 digest through the Windows CNG functions. The constructor opens the provider and
 * the hash, Update feeds it data piece by piece, and Finish takes the result. State owns both
 * handles.
 */
#include "platform/digest.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>

#include "platform/error.h"

namespace dorvane {

struct Md5Digest::State {
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // The hash goes before the provider it was created from.
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }

  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

bool Succeeded(NTSTATUS status) {
  return status >= 0;
}

}  // namespace

Md5Digest::Md5Digest() : state_(std::make_unique<State>()) {
  // The hash object's memory is left to the system (a null buffer), as Windows 7 and later
  // allow.
  if (!Succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)) ||
      !Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    // state_ is already built, so its destructor closes a provider opened before the failure.
    throw Error("The MD5 digest is not available");
  }
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::Update(const void* data, size_t size) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // ULONG has 32 bits, so larger data goes in pieces of at most 1 GiB: 3 GiB takes three calls.
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
    if (!Succeeded(BCryptHashData(state_->hash, bytes, piece, 0))) {
      throw Error("The MD5 digest failed");
    }
    bytes += piece;
    size -= piece;
  }
}

// Finishing ends the hash object: no Update or second Finish may follow.
Md5Digest::Value Md5Digest::Finish() {
  Value value{};
  if (!Succeeded(
          BCryptFinishHash(state_->hash, value.data(), static_cast<ULONG>(value.size()), 0))) {
    throw Error("The MD5 digest failed");
  }
  return value;
}

}  // namespace dorvane

/*
 * Computes an MD5 digest over data that arrives in pieces, through OpenSSL's EVP interface. The
 * constructor prepares the context, each Update feeds it, and Finish takes the result out; a
 * refusal at any of these steps becomes an Error.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

#include "platform/error.h"

namespace dorvane {

struct Md5Digest::State {
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { EVP_MD_CTX_free(context); }

  EVP_MD_CTX* context = EVP_MD_CTX_new();
};

Md5Digest::Md5Digest() : state_(std::make_unique<State>()) {
  // On a throw here state_ is already built, so its destructor still frees the context.
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_md5(), nullptr) != 1) {
    throw Error("The MD5 digest is not available");
  }
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::Update(const void* data, size_t size) {
  if (EVP_DigestUpdate(state_->context, data, size) != 1) throw Error("The MD5 digest failed");
}

Md5Digest::Value Md5Digest::Finish() {
  Value value{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, value.data(), &length) != 1 || length != value.size()) {
    throw Error("The MD5 digest failed");
  }
  return value;
}

}  // namespace dorvane

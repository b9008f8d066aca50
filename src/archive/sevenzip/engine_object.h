// The base of the binding's own objects that the engine holds: a thread-safe reference
// count (the engine calls some of them from its own threads) and the interface lookup.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "archive/sevenzip/engine_interfaces.h"

namespace dorvane::sevenzip {

/// Implements IUnknown for Derived, which offers Interface and the interfaces it derives
/// from; Derived lists their ids in a static Offers(iid).
template <class Derived, class Interface>
class EngineObject : public Interface {
 public:
  HRESULT DORVANE_COM QueryInterface(const Guid& iid, void** out) override {
    if (out == nullptr) return kInvalidArgument;
    *out = nullptr;
    if (iid != kIidUnknown && !Derived::Offers(iid)) return kNoInterface;
    *out = static_cast<Interface*>(this);
    AddRef();
    return kOk;
  }
  uint32_t DORVANE_COM AddRef() override { return ++references_; }
  uint32_t DORVANE_COM Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  std::atomic<uint32_t> references_{1};  // the creator's reference
};

/// Runs a callback body so that no exception leaves it: the engine would end the process.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return kFail;
  }
}

/// The first error raised inside callbacks, kept to be raised again on the caller's thread
/// once the engine returns.
class DeferredError {
 public:
  /// Records the exception being handled; the callback then answers kAbort.
  HRESULT Keep() noexcept {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::current_exception();
    return kAbort;
  }
  void RaiseIfAny() {
    std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
};

}  // namespace dorvane::sevenzip

// A host's view of the library: the exports, and one component object driven through the
// tables of its handle. Used by the command-line host and by the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dorvane/hostapi.h"
#include "host_memory.h"
#include "library_loader.h"
#include "platform/unicode.h"

namespace dorvane::host {

/// The loaded library, its four exports and the optional fifth.
class Library {
 public:
  explicit Library(const std::string& path);

  std::u16string ClassNames() const;
  /// The library's error text for the calling thread's last call.
  std::u16string LastError() const;

  DvGetClassNamesFn get_class_names = nullptr;
  DvGetClassObjectFn get_class_object = nullptr;
  DvDestroyObjectFn destroy_object = nullptr;
  DvGetLastErrorTextFn get_last_error_text = nullptr;
  /// Null for a library built before it was added.
  DvSetProgressCallbackFn set_progress_callback = nullptr;

 private:
  LoadedLibrary library_;
};

/// A text value whose characters the host owns (parameters point into it).
THostValue TextValue(const std::u16string& text);
THostValue IntValue(int32_t number);

/// The outcome of one method call.
struct CallOutcome {
  bool ok = false;
  /// The result text, when the method stored a wide string.
  std::optional<std::u16string> text;
  /// The library's error text when the call failed.
  std::u16string error;
};

class Component {
 public:
  /// Creates an object of the class, attaches the host and assigns the memory manager.
  /// Raises std::runtime_error when the library makes no object.
  Component(Library& library, HostMemory& memory,
            const std::u16string& class_name = u"TFilesClass");
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component();

  TComponentHandle* Handle() const { return handle_; }

  // The three views of the handle, as a host calls them.
  void* LifecycleView() const { return handle_; }
  void* ExtensionView() const { return &handle_->ExtensionTable; }
  void* LocaleView() const { return &handle_->LocaleTable; }

  template <class Op>
  Op Lifecycle(int entry) const {
    return reinterpret_cast<Op>(static_cast<const DvTableEntry*>(handle_->LifecycleTable)[entry]);
  }
  template <class Op>
  Op Extension(int entry) const {
    return reinterpret_cast<Op>(static_cast<const DvTableEntry*>(handle_->ExtensionTable)[entry]);
  }
  template <class Op>
  Op LocaleOp(int entry) const {
    return reinterpret_cast<Op>(static_cast<const DvTableEntry*>(handle_->LocaleTable)[entry]);
  }

  std::u16string ExtensionName() const;
  int32_t CountMethods() const;
  int32_t LookupMethod(const std::u16string& name) const;
  std::u16string MethodName(int32_t index, int32_t which) const;
  int32_t CountParameters(int32_t method) const;
  bool ParameterDefault(int32_t method, int32_t parameter, THostValue* value) const;
  bool MethodReturnsValue(int32_t method) const;
  bool InvokeAsFunction(int32_t method, THostValue* result, THostValue* params,
                        int32_t count) const;
  bool InvokeAsProcedure(int32_t method, THostValue* params, int32_t count) const;

  int32_t CountProperties() const;
  int32_t LookupProperty(const std::u16string& name) const;
  std::u16string PropertyName(int32_t index, int32_t which) const;
  bool ReadProperty(int32_t index, THostValue* value) const;
  bool WriteProperty(int32_t index, THostValue* value) const;
  bool PropertyCanRead(int32_t index) const;
  bool PropertyCanWrite(int32_t index) const;

  /// Frees the block a value read from the library refers to and empties the value.
  void ReleaseValue(THostValue& value) const;

  /// Calls a method by either of its names with text arguments; trailing arguments left out
  /// take the registered defaults. Raises std::invalid_argument for an unknown method or too
  /// many arguments.
  CallOutcome Call(const std::u16string& method, const std::vector<std::u16string>& args);
  /// Calls a method with prepared values; the result text is read and freed.
  CallOutcome CallWithValues(int32_t method, std::vector<THostValue>& params);

  Library& library() const { return library_; }
  HostMemory& memory() const { return memory_; }

 private:
  Library& library_;
  HostMemory& memory_;
  TComponentHandle* handle_ = nullptr;
};

/// UTF-8 and UTF-16, for the host's own input and output, through the library's strict codec.
inline std::u16string Utf16(const std::string& utf8) {
  return Utf16FromUtf8(utf8);
}
inline std::string Utf8(const std::u16string& utf16) {
  return Utf8FromUtf16(utf16);
}

}  // namespace dorvane::host

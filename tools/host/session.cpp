#include "session.h"

#include <ostream>
#include <stdexcept>

#include "command_line.h"
#include "method_notes.h"

namespace dorvane::host {
namespace {

uint32_t TypeCodeOf(const THostValue& value) {
  // Only the bits under the mask tell the type, so other bits set in the word do not affect the
  // choice in ShowValue.
  return value.TypeWord & DV_TYPE_CODE_MASK;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The s is left off for a count of 1 alone: 0 gives "0 parameters" and 1 gives "1 parameter".
std::string Plural(int32_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string ShowValue(const THostValue& value) {
  switch (TypeCodeOf(value)) {
    case hvEmpty:
      return "";
    case hvInt32:
    case hvInt32Alt:
      return std::to_string(value.Data.Int32);
    case hvWideString:
      // A null pointer is shown as empty text, since a string cannot be built from it. Other text
      // is read up to its first zero unit, so it must be terminated.
      if (value.Data.Pointer == nullptr) return "";
      return Utf8(std::u16string(static_cast<const char16_t*>(value.Data.Pointer)));
    default:
      return "(value of type " + std::to_string(TypeCodeOf(value)) + ")";
  }
}

Session::Session(Library& library, Component& component, std::ostream& out, std::ostream& err)
    : library_(library), component_(component), out_(out), err_(err) {}

int Session::Execute(const std::vector<std::string>& words) {
  // An empty command succeeds silently, which also keeps words[0] below valid.
  if (words.empty()) return 0;
  const std::string& command = words[0];
  if (command == "describe") {
    if (words.size() > 1) throw UsageError("describe takes no arguments");
    return Describe();
  }
  if (command == "get") return GetProperty(words);
  if (command == "set") return SetProperty(words);
  return CallMethod(words);
}

int Session::Describe() {
  out_ << "Host: " << VersionText();
  out_ << "Classes: " << Utf8(library_.ClassNames()) << "\n";
  out_ << "Extension: " << Utf8(component_.ExtensionName()) << "\n";
  const int32_t methods = component_.CountMethods();
  out_ << "Methods: " << methods << "\n";
  for (int32_t i = 0; i < methods; ++i) DescribeMethod(i);
  const int32_t properties = component_.CountProperties();
  out_ << "Properties: " << properties << "\n";
  for (int32_t i = 0; i < properties; ++i) {
    const bool readable = component_.PropertyCanRead(i);
    const bool writable = component_.PropertyCanWrite(i);
    out_ << "  " << i << " " << Utf8(component_.PropertyName(i, 0)) << " / "
         << Utf8(component_.PropertyName(i, 1)) << ": "
         << (readable && writable ? "read-write"
             : readable           ? "read-only"
             : writable           ? "write-only"
                                  : "no access")
         << "\n";
  }
  return 0;
}

void Session::DescribeMethod(int32_t index) {
  const std::u16string name = component_.MethodName(index, 0);
  const int32_t params = component_.CountParameters(index);
  // A method the host knows is shown with its parameters' names and the result it gives;
  // another one as its registration has it.
  const std::optional<MethodNotes> notes = KnownMethodNotes(name, params);
  const bool returns_value = notes ? notes->returns_value : component_.MethodReturnsValue(index);
  out_ << "  " << index << " " << Utf8(name) << " / " << Utf8(component_.MethodName(index, 1))
       << ": " << Plural(params, "parameter") << (returns_value ? ", returns a value" : "") << "\n";
  for (int32_t p = 0; p < params; ++p) {
    out_ << "      ";
    if (notes) {
      out_ << notes->parameters[static_cast<size_t>(p)];
    } else {
      out_ << "parameter " << p + 1;
    }
    out_ << ": ";
    THostValue value{};
    // The default refers to the library's own text: shown, never freed.
    if (component_.ParameterDefault(index, p, &value)) {
      out_ << "default " << Quoted(ShowValue(value)) << "\n";
    } else {
      out_ << "no default\n";
    }
  }
}

int32_t Session::PropertyIndex(const std::string& name) {
  const int32_t index = component_.LookupProperty(Utf16(name));
  // Index 0 is a valid property; only a negative answer means the name is unknown.
  if (index < 0) throw UsageError("unknown property " + name);
  return index;
}

int Session::GetProperty(const std::vector<std::string>& words) {
  if (words.size() != 2) throw UsageError("usage: get NAME");
  const int32_t index = PropertyIndex(words[1]);
  if (!component_.PropertyCanRead(index))
    throw UsageError("property " + words[1] + " cannot be read");
  THostValue value{};
  const bool ok = component_.ReadProperty(index, &value);
  // The text is copied out before ReleaseValue frees the block it lies in. The release comes ahead
  // of the test of ok, so a failed read passes through it too.
  const std::string shown = ShowValue(value);
  component_.ReleaseValue(value);
  if (!ok) return Failed("reading " + words[1]);
  out_ << shown << "\n";
  return 0;
}

int Session::SetProperty(const std::vector<std::string>& words) {
  if (words.size() != 3) throw UsageError("usage: set NAME VALUE");
  const int32_t index = PropertyIndex(words[1]);
  if (!component_.PropertyCanWrite(index)) {
    throw UsageError("property " + words[1] + " cannot be written");
  }
  const std::u16string text = Utf16(words[2]);
  // The value points into text, so that string has to stay alive until WriteProperty returns; a
  // temporary would leave the pointer dangling.
  THostValue value = TextValue(text);
  if (!component_.WriteProperty(index, &value)) return Failed("writing " + words[1]);
  return 0;
}

int Session::CallMethod(const std::vector<std::string>& words) {
  std::vector<std::u16string> args;
  for (size_t i = 1; i < words.size(); ++i) args.push_back(Utf16(words[i]));
  CallOutcome outcome;
  try {
    const ConsoleProgress::Call call(progress_);
    outcome = component_.Call(Utf16(words[0]), args);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  if (outcome.text) out_ << Utf8(*outcome.text) << "\n";
  if (!outcome.ok) return Failed(words[0], outcome.error);
  return 0;
}

int Session::Failed(const std::string& what) {
  return Failed(what, library_.LastError());
}

int Session::Failed(const std::string& what, const std::u16string& text) {
  // The description in what appears only when the library left no text: "reading Name" then prints
  // as "reading Name failed".
  if (text.empty()) {
    err_ << what << " failed\n";
  } else {
    err_ << Utf8(text) << "\n";
  }
  return 1;
}

}  // namespace dorvane::host

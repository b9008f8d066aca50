// Fuzz target: the integer syntax of host text, and the three value readers on any 48-byte
// record whose pointer refers to text made from the rest of the input.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/host_value.h"
#include "bridge/integer_text.h"

namespace {

/// For text that is plainly decimal (spaces, one sign, digits), what the parser must answer.
bool DecimalOracle(std::string_view text, int32_t& expected) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  if (text.starts_with('+')) text.remove_prefix(1);  // from_chars takes no plus sign
  int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  const bool in_range = error == std::errc() && end == text.data() + text.size() &&
                        number >= INT32_MIN && number <= INT32_MAX;
  expected = in_range ? static_cast<int32_t>(number) : 0;
  return true;
}

void CheckParser(std::string_view text) {
  const int32_t parsed = dorvane::ParseHostInteger(text);
  int32_t expected = 0;
  if (DecimalOracle(text, expected) && parsed != expected) std::abort();
}

/// Builds a record from the first 48 bytes; its pointer refers to text made from the rest, so
/// the readers' preconditions hold whatever the type word says. Wide text sits in a block of
/// exactly its units with no zero after them: a read past the length is caught.
void CheckReaders(const uint8_t* data, size_t size) {
  if (size < sizeof(THostValue)) return;
  THostValue value;
  std::memcpy(&value, data, sizeof value);
  const uint8_t* rest = data + sizeof value;
  const size_t rest_size = size - sizeof value;

  const size_t unit_count = rest_size / 2;
  const auto units = std::make_unique<char16_t[]>(unit_count);
  if (unit_count != 0) std::memcpy(units.get(), rest, unit_count * 2);
  const std::string bytes(reinterpret_cast<const char*>(rest), rest_size);

  switch (dorvane::TypeCode(value)) {
    case hvWideString:
      value.Data.Pointer = units.get();
      value.Length = std::min<intptr_t>(value.Length, static_cast<intptr_t>(unit_count));
      break;
    case hvAnsiString:
      value.Data.Pointer = const_cast<char*>(bytes.c_str());
      break;
    default:
      break;  // no other type's pointer is read
  }
  const std::u16string wide = dorvane::ValueAsWideString(value);
  if (wide.find(u'\0') != std::u16string::npos) std::abort();
  (void)dorvane::ValueAsAnsiString(value);
  (void)dorvane::ValueAsInteger(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckParser(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckReaders(data, size);
  return 0;
}

// Text conversion through iconv, between UTF-16 and the code page: the codepage setting when
// given, else the codeset of the calling thread's locale.
#include "platform/text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "platform/unicode.h"

namespace dorvane {
namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char kUtf8[] = "UTF-8";
constexpr size_t kNoConversion = static_cast<size_t>(-1);
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

/// One iconv conversion descriptor, closed when the object goes.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  Descriptor(Descriptor&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kNoDescriptor;
  }
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (handle_ != kNoDescriptor) iconv_close(handle_);
  }

  explicit operator bool() const { return handle_ != kNoDescriptor; }

  /// Converts from *in on, appending to out; stops at the end of the input, or at a sequence
  /// it cannot convert (answering EILSEQ or EINVAL with *in at that sequence).
  int Convert(const char*& in, size_t& in_left, std::string& out) {
    for (;;) {
      const size_t used = out.size();
      const size_t room = in_left * 4 + 16;
      out.resize(used + room);
      char* out_next = out.data() + used;
      size_t out_left = room;
      char* in_next = const_cast<char*>(in);
      const size_t answer = iconv(handle_, &in_next, &in_left, &out_next, &out_left);
      const int error = answer == kNoConversion ? errno : 0;
      in = in_next;
      out.resize(used + (room - out_left));
      if (error != E2BIG) return error;
    }
  }

  /// Ends the output of a stateful code page (its return to the initial shift state).
  void Finish(std::string& out) {
    char tail[32];
    char* next = tail;
    size_t left = sizeof tail;
    if (iconv(handle_, nullptr, nullptr, &next, &left) != kNoConversion) {
      out.append(tail, sizeof tail - left);
    }
  }

  void Reset() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }
  iconv_t handle() const { return handle_; }

 private:
  iconv_t handle_ = kNoDescriptor;
};

/// The descriptors for one code page. Each thread keeps its own: a descriptor holds
/// conversion state and cannot be shared between threads.
struct CodePageConverters {
  std::string code_page;
  Descriptor to_ansi;        // nearest equivalents for what the code page lacks
  Descriptor to_ansi_exact;  // no substitutes (upper-casing keeps a letter that has none)
  Descriptor from_ansi;
  bool ascii_compatible = false;  // ASCII text is the same bytes in the code page
};

bool IsAscii(std::u16string_view text) {
  for (char16_t unit : text) {
    if (unit >= 0x80) return false;
  }
  return true;
}

bool IsAscii(std::string_view text) {
  for (char byte : text) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

/// A code page given as a bare number means the Windows code page of that number.
std::string CodePageOfSetting(std::string value) {
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
    return "CP" + value;
  }
  return value;
}

const std::string& ConfiguredCodePage() {
  static const std::string code_page = CodePageOfSetting(Setting("codepage").value_or(""));
  return code_page;
}

std::string CodesetOfThreadLocale() {
  const locale_t locale = uselocale(locale_t{});
  const char* codeset =
      locale == LC_GLOBAL_LOCALE ? nl_langinfo(CODESET) : nl_langinfo_l(CODESET, locale);
  // The C and POSIX locales say ASCII; paths on these systems are UTF-8 in practice.
  if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
    return kUtf8;
  }
  return codeset;
}

bool ConvertsAsciiAsItself(Descriptor& to_ansi) {
  std::u16string wide;
  std::string narrow;
  for (char c = 1; c < 0x7F; ++c) {
    wide += static_cast<char16_t>(c);
    narrow += c;
  }
  const char* in = reinterpret_cast<const char*>(wide.data());
  size_t in_left = wide.size() * sizeof(char16_t);
  std::string out;
  if (to_ansi.Convert(in, in_left, out) != 0) return false;
  to_ansi.Finish(out);
  to_ansi.Reset();
  return out == narrow;
}

/// True when text of the code page is made of bytes: a letter is one byte that is not zero.
/// UTF-16, UTF-32, UCS-2 and UCS-4 make two or four bytes of it, zeros among them, which no
/// 8-bit path or key can hold.
bool HasByteUnits(Descriptor& to_ansi_exact) {
  static const char16_t kLetter[] = u"A";
  const char* in = reinterpret_cast<const char*>(kLetter);
  size_t in_left = sizeof(char16_t);
  std::string out;
  const bool converted = to_ansi_exact.Convert(in, in_left, out) == 0;
  to_ansi_exact.Reset();
  return converted && out.size() == 1 && out[0] != '\0';
}

/// Opens the descriptors of a code page. A code page the codepage setting names must be one
/// iconv pairs with UTF-16 and whose text is 8-bit, else the setting is refused (raises
/// Error); the locale's own codeset falls back to UTF-8 instead.
void Open(CodePageConverters& converters, const std::string& code_page, bool from_setting) {
  converters.to_ansi = Descriptor(code_page + "//TRANSLIT", kUtf16);
  converters.to_ansi_exact = Descriptor(code_page, kUtf16);
  converters.from_ansi = Descriptor(kUtf16, code_page);
  const bool opened = converters.to_ansi && converters.to_ansi_exact && converters.from_ansi;
  if (from_setting && !opened) {
    RaiseSettingError("codepage", code_page,
                      "a code page this system converts (iconv -l lists them), such as CP1251");
  }
  if (from_setting && !HasByteUnits(converters.to_ansi_exact)) {
    RaiseSettingError("codepage", code_page,
                      "a code page of 8-bit text, such as CP1251: paths and keys need one of one "
                      "or two bytes a character");
  }
  if (!opened && code_page != kUtf8) return Open(converters, kUtf8, false);
  converters.ascii_compatible = ConvertsAsciiAsItself(converters.to_ansi);
  converters.code_page = code_page;
}

CodePageConverters& Converters() {
  thread_local CodePageConverters converters;
  thread_local std::string wanted;
  const std::string& configured = ConfiguredCodePage();
  std::string now = configured.empty() ? CodesetOfThreadLocale() : configured;
  if (converters.code_page.empty() || now != wanted) {
    converters.code_page.clear();  // stays empty if the code page is refused
    Open(converters, now, !configured.empty());
    wanted = std::move(now);
  }
  return converters;
}

std::string Narrowed(Descriptor& descriptor, std::u16string_view text, bool substitute) {
  descriptor.Reset();
  const char* in = reinterpret_cast<const char*>(text.data());
  size_t in_left = text.size() * sizeof(char16_t);
  std::string out;
  out.reserve(text.size());
  for (;;) {
    const int error = descriptor.Convert(in, in_left, out);
    if (error == 0) break;
    if (!substitute) return {};
    // A unit the code page cannot take, or half a surrogate pair: the default character.
    out += '?';
    const size_t skip = std::min(in_left, sizeof(char16_t));
    in += skip;
    in_left -= skip;
    descriptor.Reset();
    if (in_left == 0) break;
  }
  descriptor.Finish(out);
  return out;
}

std::u16string Widened(Descriptor& descriptor, std::string_view text) {
  descriptor.Reset();
  const char* in = text.data();
  size_t in_left = text.size();
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (;;) {
    const int error = descriptor.Convert(in, in_left, bytes);
    if (error == 0 || in_left == 0) break;
    const char16_t replacement = u'\uFFFD';
    bytes.append(reinterpret_cast<const char*>(&replacement), sizeof replacement);
    if (error == EINVAL) break;  // the text ends inside a character
    ++in;
    --in_left;
    descriptor.Reset();
  }
  std::u16string out(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(char16_t));
  return out;
}

/// A locale whose character classes cover all of Unicode, for upper-casing code points.
class UnicodeLocale {
 public:
  UnicodeLocale() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      locale_ = newlocale(LC_CTYPE_MASK, name, locale_t{});
      if (locale_ != locale_t{}) break;
    }
  }
  UnicodeLocale(const UnicodeLocale&) = delete;
  UnicodeLocale& operator=(const UnicodeLocale&) = delete;
  ~UnicodeLocale() {
    if (locale_ != locale_t{}) freelocale(locale_);
  }

  char32_t Upper(char32_t c) const {
    const auto wide = static_cast<wint_t>(c);
    return static_cast<char32_t>(locale_ != locale_t{} ? towupper_l(wide, locale_)
                                                       : towupper(wide));
  }

 private:
  locale_t locale_{};
};

const UnicodeLocale& Unicode() {
  static const UnicodeLocale locale;
  return locale;
}

std::u16string Utf16Of(char32_t c) {
  std::u16string units;
  AppendUtf16(units, c);
  return units;
}

/// The bytes of the next character of the text, and its code point when the code page
/// defines it; the text is consumed by those bytes.
struct NextCharacter {
  std::string_view bytes;
  std::optional<char32_t> code_point;
};

NextCharacter TakeCharacter(Descriptor& from_ansi, std::string_view& text) {
  // An output of one UTF-16 unit (or two, for a surrogate pair) makes iconv stop after
  // one character, which tells how many bytes it spans.
  for (size_t room : {sizeof(char16_t), 2 * sizeof(char16_t)}) {
    from_ansi.Reset();
    char16_t units[2] = {};
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* out = reinterpret_cast<char*>(units);
    size_t out_left = room;
    const size_t answer = iconv(from_ansi.handle(), &in, &in_left, &out, &out_left);
    const size_t consumed = text.size() - in_left;
    if (consumed > 0) {
      NextCharacter next{text.substr(0, consumed),
                         CodePointOfUtf16({units, (room - out_left) / 2})};
      text.remove_prefix(consumed);
      return next;
    }
    if (answer != kNoConversion || errno != E2BIG) break;
  }
  NextCharacter invalid{text.substr(0, 1), std::nullopt};
  text.remove_prefix(1);
  return invalid;
}

}  // namespace

std::string ToAnsi(std::u16string_view text) {
  CodePageConverters& converters = Converters();
  if (converters.ascii_compatible && IsAscii(text)) {
    return std::string(text.begin(), text.end());
  }
  return Narrowed(converters.to_ansi, text, true);
}

std::u16string FromAnsi(std::string_view text) {
  CodePageConverters& converters = Converters();
  if (converters.ascii_compatible && IsAscii(text)) {
    return std::u16string(text.begin(), text.end());
  }
  return Widened(converters.from_ansi, text);
}

std::optional<std::string> ToAnsiExact(std::u16string_view text) {
  CodePageConverters& converters = Converters();
  if (converters.ascii_compatible && IsAscii(text)) {
    return std::string(text.begin(), text.end());
  }
  Descriptor& exact = converters.to_ansi_exact;
  exact.Reset();
  const char* in = reinterpret_cast<const char*>(text.data());
  size_t in_left = text.size() * sizeof(char16_t);
  std::string out;
  if (exact.Convert(in, in_left, out) != 0) return std::nullopt;
  exact.Finish(out);
  // Whatever the converter did on its own, the text must come back as it was.
  if (FromAnsi(out) != text) return std::nullopt;
  return out;
}

std::optional<std::u16string> FromAnsiExact(std::string_view text) {
  CodePageConverters& converters = Converters();
  if (converters.ascii_compatible && IsAscii(text)) {
    return std::u16string(text.begin(), text.end());
  }
  Descriptor& from_ansi = converters.from_ansi;
  from_ansi.Reset();
  const char* in = text.data();
  size_t in_left = text.size();
  std::string bytes;
  if (from_ansi.Convert(in, in_left, bytes) != 0) return std::nullopt;
  std::u16string out(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(char16_t));
  return out;
}

std::string CodePageOrigin() {
  return ConfiguredCodePage().empty() ? "the locale's; the codepage setting can choose another"
                                      : "the codepage setting";
}

std::string UpperAnsi(std::string_view text) {
  CodePageConverters& converters = Converters();
  std::string out;
  out.reserve(text.size());
  if (converters.ascii_compatible && IsAscii(text)) {
    for (char c : text) out += AsciiUpper(c);
    return out;
  }
  while (!text.empty()) {
    const NextCharacter next = TakeCharacter(converters.from_ansi, text);
    if (next.bytes.size() == 1 && static_cast<unsigned char>(next.bytes[0]) < 0x80 &&
        converters.ascii_compatible) {
      out += AsciiUpper(next.bytes[0]);
      continue;
    }
    std::string upper;
    if (next.code_point) {
      const char32_t upper_point = Unicode().Upper(*next.code_point);
      if (upper_point != *next.code_point) {
        upper = Narrowed(converters.to_ansi_exact, Utf16Of(upper_point), false);
      }
    }
    // A letter whose capital the code page lacks stays as it was.
    out += upper.empty() ? std::string(next.bytes) : upper;
  }
  return out;
}

std::string CodePageName() {
  return Converters().code_page;
}

}  // namespace dorvane

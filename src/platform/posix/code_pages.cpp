#include "platform/code_pages.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "platform/ascii.h"
#include "platform/posix/cp720_table.h"
#include "platform/text.h"

namespace dorvane {
namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

/// An iconv descriptor, closed when it goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (descriptor_ != kNoDescriptor) iconv_close(descriptor_);
  }
  explicit operator bool() const { return descriptor_ != kNoDescriptor; }
  iconv_t get() const { return descriptor_; }

 private:
  iconv_t descriptor_;
};

std::string Upper(std::string_view text) {
  return AsciiUppered(text);
}

/// The number after a prefix ("CP1251", "WINDOWS-1251", "IBM866"), or 0.
unsigned NumberAfter(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) return 0;
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<unsigned>(std::stoul(digits));
}

/// Text of a code page iconv lacks, through the table of its upper half.
std::u16string DecodeByTable(std::string_view text, const char16_t (&upper)[128]) {
  std::u16string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    result.push_back(byte < 0x80 ? char16_t{byte} : upper[byte - 0x80]);
  }
  return result;
}

// The code pages of the OEM pairing table that glibc's iconv has no converter for.
constexpr unsigned kArabicDosCodePage = 720;

}  // namespace

unsigned AnsiCodePage() {
  const std::string name = Upper(CodePageName());
  for (const char* prefix : {"CP", "WINDOWS-", "IBM", "MS"}) {
    if (const unsigned number = NumberAfter(name, prefix)) return number;
  }
  // The East Asian code pages also go by their own names.
  static const struct {
    const char* name;
    unsigned code_page;
  } kNamed[] = {{"SHIFT_JIS", 932}, {"SJIS", 932}, {"GBK", 936},  {"GB2312", 936},
                {"EUC-KR", 949},    {"UHC", 949},  {"BIG5", 950}, {"TIS-620", 874}};
  for (const auto& named : kNamed) {
    if (name == named.name) return named.code_page;
  }
  return 0;
}

std::optional<std::u16string> DecodeCodePage(std::string_view text, unsigned code_page) {
  const std::string from = "CP" + std::to_string(code_page);
  Converter converter("UTF-16LE", from.c_str());
  if (!converter && code_page == kArabicDosCodePage) return DecodeByTable(text, kCodePage720Upper);
  if (!converter) return std::nullopt;
  std::u16string result(text.size() * 2 + 2, u'\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out = reinterpret_cast<char*>(result.data());
  size_t out_left = result.size() * sizeof(char16_t);
  if (iconv(converter.get(), &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) ||
      in_left != 0) {
    return std::nullopt;
  }
  result.resize(result.size() - out_left / sizeof(char16_t));
  return result;
}

}  // namespace dorvane

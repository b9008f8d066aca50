#include "terminal.h"

#include <windows.h>

#include <iostream>
#include <streambuf>

#include "platform/unicode.h"

namespace dorvane::host {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

std::string Utf8(const wchar_t* wide) {
  return Utf8FromUtf16(reinterpret_cast<const char16_t*>(wide));
}

/// Length of the complete UTF-8 sequences at the start of text: a character split between two
/// writes waits for its last bytes.
size_t CompletePrefix(const std::string& text) {
  size_t end = text.size();
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) != 0x80) {
      const size_t length = Utf8SequenceLength(byte);
      if (length > back) end = text.size() - back;
      break;
    }
  }
  return end;
}

/// A stream buffer that writes UTF-8 text to a console as UTF-16.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { Flush(); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= 4096) Flush();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<size_t>(count));
    if (pending_.size() >= 4096) Flush();
    return count;
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    const size_t complete = CompletePrefix(pending_);
    if (complete == 0) return;
    const std::u16string wide = Utf16FromUtf8(std::string_view(pending_.data(), complete));
    DWORD written = 0;
    WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending_.erase(0, complete);
  }

  HANDLE console_;
  std::string pending_;
};

/// A stream buffer that reads a console as UTF-16 and hands its text on as UTF-8: the bytes a
/// console gives are in its code page, which lacks most of the names a user may type.
class ConsoleInputBuffer : public std::streambuf {
 public:
  explicit ConsoleInputBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    text_.clear();
    while (text_.empty()) {
      wchar_t units[1024];
      DWORD got = 0;
      if (!ReadConsoleW(console_, units, 1024, &got, nullptr) || got == 0) return Ended();
      std::wstring read = held_ + std::wstring(units, got);
      held_.clear();
      // Ctrl+Z at the start of a line ends the input, as it does for the byte form.
      if (read.front() == L'\x1A') return Ended();
      // A character split between two reads waits for its second half.
      if (read.back() >= 0xD800 && read.back() < 0xDC00) {
        held_ = read.back();
        read.pop_back();
      }
      text_ = Utf8(read.c_str());
    }
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  int_type Ended() {
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }

  HANDLE console_;
  std::string text_;
  std::wstring held_;
};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// A console answers GetConsoleMode; a file, a pipe or the NUL device does not (the C run
// time's _isatty calls every character device a terminal, NUL included).
bool StdinIsTerminal() {
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool StderrIsTerminal() {
  return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

size_t StderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<size_t>(columns) : 80;
}

std::vector<std::string> ProgramArguments(int, char**) {
  // The C run time's argv is in the ANSI code page, which lacks most of the names a user may
  // type; the command line itself is UTF-16.
  std::vector<std::string> args;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(words[i]));
  LocalFree(words);
  return args;
}

void UseConsoleText() {
  // The buffers live as long as the process: the streams flush into them at its very end.
  if (const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE); IsConsole(handle)) {
    std::cout.rdbuf(new ConsoleBuffer(handle));
  }
  if (const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE); IsConsole(handle)) {
    std::cerr.rdbuf(new ConsoleBuffer(handle));
  }
  if (const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE); IsConsole(handle)) {
    std::cin.rdbuf(new ConsoleInputBuffer(handle));
  }
}

}  // namespace dorvane::host

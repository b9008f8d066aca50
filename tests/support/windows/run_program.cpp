/*
 * Starts child programs with CreateProcessW and either waits for their exit code or terminates
 * them at a chosen moment. Start joins the arguments into one quoted command line, opens
 * inheritable stream handles and builds the environment block, then hands the process and thread
 * handles to its caller, which must close both. RunProgram waits without a limit; KillWhen
 * alternates short waits with a condition, and KillWhileWriting supplies one that looks at file
 * sizes in a directory.
 */
#include "run_program.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/unicode.h"

namespace dorvane::testing {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  // The units have the same size, as asserted above, so they are copied one for one; passing the
  // length avoids relying on a closing zero.
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

/// One argument quoted as the C run time's command-line parser reads it back.
std::wstring QuotedArgument(const std::wstring& argument) {
  // An empty argument has to be quoted as "" or it would vanish from the command line. Backslashes
  // alone need no quoting, since they are special only before a quote.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, each backslash is doubled and one more escapes the quote: the text a\"b has
    // one backslash there, so three are written, giving "a\\\"b". Before any other character the
    // backslashes stay as they are.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

/// An inheritable handle of a file the child reads or writes, closed when done.
class StreamHandle {
 public:
  StreamHandle(const std::filesystem::path& file, bool write) {
    // The TRUE makes the handle inheritable; without it the child could not use the handle value
    // it is given.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring name = file.empty() ? L"NUL" : file.wstring();
    handle_ = CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  StreamHandle(const StreamHandle&) = delete;
  StreamHandle& operator=(const StreamHandle&) = delete;
  ~StreamHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

/// The caller's environment block with the given variables set on top, as CreateProcessW
/// takes it: NAME=value entries, each ended by a zero, and one zero more.
std::wstring EnvironmentBlock(const Environment& environment) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text = entry;
      const bool replaced =
          std::any_of(environment.begin(), environment.end(), [&](const auto& set) {
            // The "=" belongs to the compared text, so setting TEMP leaves TEMPLATE=x alone. The
            // comparison ignores case as Windows does for variable names: setting PATH also
            // replaces Path=.
            const std::wstring name = Wide(set.first) + L"=";
            return text.size() >= name.size() &&
                   CompareStringOrdinal(text.c_str(), static_cast<int>(name.size()), name.c_str(),
                                        static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
          });
      if (!replaced) entries.push_back(text);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : environment) entries.push_back(Wide(name) + L"=" + Wide(value));
  std::wstring joined;
  // The zero is appended as a character of the string, so the entries stay apart inside one
  // buffer.
  for (const std::wstring& entry : entries) joined += entry + L'\0';
  return joined + L'\0';
}

/// Starts the program; false when it cannot be started.
bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
           const ProgramStreams& streams, const Environment& environment,
           PROCESS_INFORMATION& process) {
  std::wstring command_line = QuotedArgument(program.wstring());
  for (const std::string& arg : args) command_line += L" " + QuotedArgument(Wide(arg));
  // These handles must stay open until CreateProcessW returns. The child then has inherited
  // handles of its own, and the destructors close only this process's.
  const StreamHandle input(streams.input, false);
  const StreamHandle output(streams.output, true);
  const StreamHandle error(streams.error, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error.get();
  const std::wstring application = program.wstring();
  std::wstring block = EnvironmentBlock(environment);
  // CreateProcessW may write into the command line, so it gets a modifiable buffer. Naming the
  // application separately means PATH is not searched, and the TRUE lets the child inherit the
  // stream handles. The flag is needed because the block holds UTF-16 text.
  return CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process) != 0;
}

/// True when the directory holds a hidden ".dorvane-" file of at least min_bytes: one of the
/// library's files on its way into place (listed even while the system is to remove it).
bool WritesIn(const std::filesystem::path& directory, uint64_t min_bytes) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = (directory / ".dorvane-*").wstring();
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool writing = false;
  do {
    // The size comes in two 32-bit halves: a high part of 1 and a low part of 0 make 4294967296
    // bytes. The cast must come before the shift, which would not fit in 32 bits.
    const uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    writing = writing || size >= min_bytes;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return writing;
}

}  // namespace

std::filesystem::path CurrentProgram() {
  std::wstring name(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  // The buffer has room for a long path; cutting it to the returned length removes the zeros that
  // would otherwise be part of the path.
  name.resize(length);
  return std::filesystem::path(name);
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const ProgramStreams& streams, const Environment& environment) {
  PROCESS_INFORMATION process{};
  if (!Start(program, args, streams, environment, process)) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  const bool exited = GetExitCodeProcess(process.hProcess, &status) != 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exited ? static_cast<int>(status) : -1;
}

bool KillWhen(const std::filesystem::path& program, const std::vector<std::string>& args,
              const std::function<bool()>& ready) {
  PROCESS_INFORMATION process{};
  if (!Start(program, args, {}, {}, process)) return false;
  bool caught = false;
  bool ended = false;
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (!caught && !ended && GetTickCount64() < deadline) {
    // The wait of 1 ms both paces the loop and notices the end of the process; once it has ended,
    // ready is not asked again.
    ended = WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0;
    caught = !ended && ready();
  }
  // Reached on timeout as well, so the child does not outlive the call. Termination is
  // asynchronous, hence the wait before the exit code is read.
  TerminateProcess(process.hProcess, 137);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // If the process ended by itself between ready and the termination, it keeps its own exit code,
  // and a code other than 137 makes the answer false.
  return caught && status == 137;
}

bool KillWhileWriting(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& directory, uint64_t min_bytes) {
  return KillWhen(program, args, [&] { return WritesIn(directory, min_bytes); });
}

}  // namespace dorvane::testing

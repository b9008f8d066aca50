#include "platform/settings.h"

#include <windows.h>

#include <cctype>
#include <fstream>
#include <map>

namespace dorvane {
namespace {

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "name = value" lines; "#" and ";" start comment lines, later lines override earlier ones.
std::map<std::string, std::string> ReadConfiguration(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    values[Lower(Trimmed(std::string_view(text).substr(0, equals)))] =
        Trimmed(std::string_view(text).substr(equals + 1));
  }
  return values;
}

const std::map<std::string, std::string>& Configuration() {
  static const std::map<std::string, std::string> values =
      ReadConfiguration(LibraryDirectory() + "dorvane.conf");
  return values;
}

std::optional<std::string> EnvironmentValue(const std::string& variable) {
  const DWORD size = GetEnvironmentVariableA(variable.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::string value(size, '\0');
  const DWORD length = GetEnvironmentVariableA(variable.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

}  // namespace

std::optional<std::string> Setting(std::string_view name) {
  std::string variable = "DORVANE_";
  for (char c : name) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (std::optional<std::string> value = EnvironmentValue(variable)) return value;
  const auto& values = Configuration();
  const auto found = values.find(Lower(std::string(name)));
  if (found == values.end()) return std::nullopt;
  return found->second;
}

std::string LibraryDirectory() {
  HMODULE module = nullptr;
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&LibraryDirectory), &module)) return {};
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::string file(path, length);
  const size_t separator = file.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

}  // namespace dorvane

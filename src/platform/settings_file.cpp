#include "platform/settings_file.h"

#include <fstream>
#include <mutex>

#include "platform/settings.h"

namespace dorvane {
namespace {

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(kMaxSettingsFileSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const auto got = static_cast<size_t>(in.gcount());
  if (got > kMaxSettingsFileSize) return {};
  text.resize(got);
  return text;
}

/// Every answer is kept from its first lookup to the unload, so a setting is read once.
class SettingsCache {
 public:
  std::optional<std::string> Lookup(std::string_view name) {
    std::lock_guard lock(mutex_);
    const std::string key(name);
    if (auto known = answers_.find(key); known != answers_.end()) return known->second;
    std::optional<std::string> answer = ReadSetting(name);
    answers_.emplace(key, answer);
    return answer;
  }

 private:
  std::optional<std::string> ReadSetting(std::string_view name) {
    if (auto value = EnvironmentValue(SettingEnvironmentName(name))) return value;
    if (!file_read_) {
      file_read_ = true;
      const std::string directory = LibraryDirectory();
      if (!directory.empty()) {
        file_ = ParseSettingsText(ReadSmallFile(directory + kSettingsFileName));
      }
    }
    if (auto found = file_.find(SettingKey(name)); found != file_.end()) return found->second;
    return std::nullopt;
  }

  std::mutex mutex_;
  bool file_read_ = false;
  std::map<std::string, std::string> file_;
  std::map<std::string, std::optional<std::string>> answers_;
};

SettingsCache& Cache() {
  static SettingsCache cache;
  return cache;
}

}  // namespace

std::optional<std::string> Setting(std::string_view name) {
  return Cache().Lookup(name);
}

std::string LibraryDirectory() {
  static const std::string directory = DirectoryOfLibraryFile();
  return directory;
}

}  // namespace dorvane

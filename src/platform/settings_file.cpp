#include "platform/settings_file.h"

#include <mutex>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace dorvane {
namespace {

/// What reading the configuration file gave: its text, or why it could not be read.
struct SettingsFileText {
  std::string text;
  std::optional<std::string> problem;
};

SettingsFileText ReadSettingsFile(const NativePath& path) {
  const auto problem = [&](const std::string& reason) {
    return SettingsFileText{
        {}, "Cannot read the settings file \"" + path.MessageText() + "\". " + reason};
  };
  // Opening never waits (a pipe in its place would block every call), and only a plain file
  // is read: the settings are not to come from a device or from whoever writes to a pipe.
  File file = File::OpenForReading(path);
  if (!file) {
    if (IsNotFoundError(file.OpenError())) return {};  // no file: no settings from it
    return problem(SystemErrorText(file.OpenError()));
  }
  if (!file.IsRegular()) return problem("It is not a regular file");
  std::string text(kMaxSettingsFileSize + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const int64_t read = file.Read(text.data() + got, text.size() - got);
    if (read < 0) return problem(SystemErrorText(LastSystemError()));
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  if (got > kMaxSettingsFileSize) {
    return problem("It is larger than " + std::to_string(kMaxSettingsFileSize / 1024) + " KiB");
  }
  text.resize(got);
  return {std::move(text), std::nullopt};
}

/// Every answer is kept from its first lookup to the unload, so a setting is read once.
class SettingsCache {
 public:
  std::optional<std::string> Lookup(std::string_view name) {
    std::lock_guard lock(mutex_);
    const std::string key(name);
    if (auto known = answers_.find(key); known != answers_.end()) return known->second;
    std::optional<std::string> answer = ReadSetting(name);  // a problem is not kept as an answer
    answers_.emplace(key, answer);
    return answer;
  }

 private:
  std::optional<std::string> ReadSetting(std::string_view name) {
    // A variable set to nothing counts as not set: the file's value applies.
    if (auto value = EnvironmentValue(SettingEnvironmentName(name)); value && !value->empty()) {
      return value;
    }
    if (!file_read_) {
      file_read_ = true;
      const NativePath directory = LibraryDirectory();
      if (!directory.empty()) {
        SettingsFileText read = ReadSettingsFile(JoinPath(directory, kSettingsFileName));
        file_ = ParseSettingsText(read.text);
        file_problem_ = std::move(read.problem);
      }
    }
    // A file that is there and cannot be read may hold the setting: saying it is not set
    // would hide why.
    if (file_problem_) throw Error(*file_problem_);
    if (auto found = file_.find(SettingKey(name)); found != file_.end()) return found->second;
    return std::nullopt;
  }

  std::mutex mutex_;
  bool file_read_ = false;
  std::map<std::string, std::string> file_;
  std::optional<std::string> file_problem_;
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

NativePath LibraryDirectory() {
  static const NativePath directory = DirectoryOfLibraryFile();
  return directory;
}

}  // namespace dorvane

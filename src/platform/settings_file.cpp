#include "platform/settings_file.h"

#include <mutex>
#include <set>

#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace dorvane {
namespace {

/// What reading the configuration file gave: its text, or the reason it could not be read.
struct SettingsFileText {
  std::string text;
  std::optional<std::string> problem;
};

SettingsFileText ReadSettingsFile(const NativePath& path) {
  const auto problem = [](const std::string& reason) { return SettingsFileText{{}, reason}; };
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

  /// True when the setting's value, as first looked up, was the environment's.
  bool FromEnvironment(std::string_view name) {
    std::lock_guard lock(mutex_);
    return from_environment_.contains(std::string(name));
  }

  std::optional<NativePath> LookupPath(std::string_view name) {
    std::lock_guard lock(mutex_);
    const std::string key(name);
    if (auto known = path_answers_.find(key); known != path_answers_.end()) return known->second;
    std::optional<NativePath> answer = ReadPathSetting(name);
    path_answers_.emplace(key, answer);
    return answer;
  }

  /// A value of nothing is a secret's: the message leaves it out.
  [[noreturn]] void RaiseInvalid(std::string_view name, std::optional<std::string_view> value,
                                 std::string_view requirement) {
    std::string setting = "The setting " + SettingKey(name);
    if (value) setting += " = \"" + std::string(*value) + "\"";
    const std::string problem = " is not valid: it must be " + std::string(requirement) +
                                ". Correct the value or remove the setting.";
    if (FromEnvironment(name)) {
      throw Error(setting + " of the environment variable " + SettingEnvironmentName(name) +
                  problem);
    }
    RaisePathError(setting + " of the settings file \"", SettingsFile(), "\"" + problem);
  }

 private:
  std::optional<std::string> ReadSetting(std::string_view name) {
    // A variable set to nothing counts as not set: the file's value applies.
    if (auto value = EnvironmentValue(SettingEnvironmentName(name)); value && !value->empty()) {
      from_environment_.emplace(name);
      return value;
    }
    return FileValue(name);
  }

  std::optional<NativePath> ReadPathSetting(std::string_view name) {
    if (auto path = EnvironmentPath(SettingEnvironmentName(name)); path && !path->empty()) {
      from_environment_.emplace(name);
      return path;
    }
    if (std::optional<std::string> value = FileValue(name)) {
      return SettingsFilePath(*value, file_marked_utf8_);
    }
    return std::nullopt;
  }

  std::optional<std::string> FileValue(std::string_view name) {
    if (!file_read_) {
      file_read_ = true;
      file_path_ = SettingsFile();
      if (!file_path_.empty()) {
        SettingsFileText read = ReadSettingsFile(file_path_);
        file_ = ParseSettingsText(read.text);
        file_marked_utf8_ = IsMarkedUtf8(read.text);
        file_problem_ = std::move(read.problem);
      }
    }
    // A file that is there and cannot be read may hold the setting: saying it is not set
    // would hide why.
    if (file_problem_) {
      RaisePathError("Cannot read the settings file \"", file_path_, "\". " + *file_problem_);
    }
    if (auto found = file_.find(SettingKey(name)); found != file_.end()) return found->second;
    return std::nullopt;
  }

  std::mutex mutex_;
  bool file_read_ = false;
  bool file_marked_utf8_ = false;
  NativePath file_path_;
  std::map<std::string, std::string> file_;
  std::optional<std::string> file_problem_;
  std::map<std::string, std::optional<std::string>> answers_;
  std::map<std::string, std::optional<NativePath>> path_answers_;
  std::set<std::string> from_environment_;
};

SettingsCache& Cache() {
  static SettingsCache cache;
  return cache;
}

}  // namespace

std::optional<std::string> Setting(std::string_view name) {
  return Cache().Lookup(name);
}

std::optional<NativePath> PathSetting(std::string_view name) {
  return Cache().LookupPath(name);
}

void RaiseSettingError(std::string_view name, std::string_view value,
                       std::string_view requirement) {
  Cache().RaiseInvalid(name, value, requirement);
}

void RaiseSecretSettingError(std::string_view name, std::string_view requirement) {
  Cache().RaiseInvalid(name, std::nullopt, requirement);
}

SettingSource SourceOfSetting(std::string_view name) {
  if (Cache().FromEnvironment(name)) return {SettingEnvironmentName(name), {}};
  return {{}, FullPath(SettingsFile())};
}

NativePath SettingsFile() {
  const NativePath directory = LibraryDirectory();
  return directory.empty() ? NativePath() : JoinPath(directory, kSettingsFileName);
}

NativePath LibraryDirectory() {
  static const NativePath directory = DirectoryOfLibraryFile();
  return directory;
}

}  // namespace dorvane

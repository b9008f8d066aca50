// How many threads the process's work may keep busy: the threads setting, else the machine.
#pragma once

namespace dorvane {

/// The most the threads setting may ask for.
inline constexpr unsigned kMaxThreadsSetting = 1024;

/// The threads setting when it is set; else the processors the process may use. Raises Error
/// naming the setting and where it came from when it is not a whole number from 1 to
/// kMaxThreadsSetting.
unsigned ConfiguredThreads();

}  // namespace dorvane

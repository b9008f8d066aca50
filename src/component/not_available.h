// Until a method's work is built, its handler raises "<name> is not available yet".
#pragma once

#include <string>

#include "platform/error.h"

namespace dorvane {

[[noreturn]] inline void RaiseNotAvailable(const std::string& method) {
  throw Error(method + " is not available yet");
}

}  // namespace dorvane

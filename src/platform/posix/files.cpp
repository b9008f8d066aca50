#include "platform/files.h"

namespace dorvane {

const char16_t kDefaultOutputDirectory[] = u"/tmp/";

}  // namespace dorvane

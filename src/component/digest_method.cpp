#include "component/method_handlers.h"
#include "component/not_available.h"

namespace dorvane {

bool FileMD5Handler(THostUserObject&, THostValue*, THostValue*, int32_t) {
  RaiseNotAvailable("FileMD5");
}

}  // namespace dorvane

#include "component/method_handlers.h"
#include "component/not_available.h"

namespace dorvane {

bool FileVersHandler(THostUserObject&, THostValue*, THostValue*, int32_t) {
  RaiseNotAvailable("FileVers");
}

}  // namespace dorvane

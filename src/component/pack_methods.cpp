#include "component/method_handlers.h"
#include "component/not_available.h"

namespace dorvane {

bool PackDirHandler(THostUserObject&, THostValue*, THostValue*, int32_t) {
  RaiseNotAvailable("PackDir");
}

bool PackFileHandler(THostUserObject&, THostValue*, THostValue*, int32_t) {
  RaiseNotAvailable("PackFile");
}

}  // namespace dorvane

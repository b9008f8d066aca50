#include "component/method_handlers.h"
#include "component/not_available.h"

namespace dorvane {

bool ExtractArcHandler(THostUserObject&, THostValue*, THostValue*, int32_t) {
  RaiseNotAvailable("ExtractArc");
}

}  // namespace dorvane

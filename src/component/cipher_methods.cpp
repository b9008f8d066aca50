#include "component/method_handlers.h"
#include "component/not_available.h"

namespace dorvane {

bool FLCriptHandler(THostUserObject&, THostValue*, THostValue*, int32_t) {
  RaiseNotAvailable("FLCript");
}

bool FLDeCriptHandler(THostUserObject&, THostValue*, THostValue*, int32_t) {
  RaiseNotAvailable("FLDeCript");
}

}  // namespace dorvane

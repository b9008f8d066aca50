// PackDir and PackFile: parameters source, archive path and format, as 8-bit text.
#include "archive/packing.h"
#include "component/handler_params.h"
#include "component/method_handlers.h"

namespace dorvane {

bool PackDirHandler(THostUserObject&, THostValue*, THostValue* params, int32_t count) {
  PackDirectory(PathParam(params, count, 0), PathParam(params, count, 1),
                TextParam(params, count, 2));
  return true;
}

bool PackFileHandler(THostUserObject&, THostValue*, THostValue* params, int32_t count) {
  PackSingleFile(PathParam(params, count, 0), PathParam(params, count, 1),
                 TextParam(params, count, 2));
  return true;
}

}  // namespace dorvane

// FLCript and FLDeCript: the file cipher with the script's key, or the default key.
#include "bridge/host_value.h"
#include "cipher/file_cript.h"
#include "component/handler_params.h"
#include "component/method_handlers.h"
#include "platform/files.h"
#include "platform/text.h"

namespace dorvane {
namespace {

using Routine = void (*)(const NativePath&, const NativePath&, const std::string&);

bool RunCipher(Routine routine, const THostValue* params, int32_t count, std::string key) {
  const NativePath source = PathParam(params, count, 0);
  const NativePath destination = PathParam(params, count, 1);
  if (key.empty()) key = DefaultCipherKey();
  // A source that is not there is nothing to do; one that is there and cannot be read, or a
  // destination that cannot be written, is an error the script sees.
  if (FileExistsTest(source)) routine(source, destination, key);
  return true;
}

}  // namespace

bool FLCriptHandler(THostUserObject&, THostValue*, THostValue* params, int32_t count) {
  // FLCript also takes an ANSI key as it is; a wide key reads as every other text does.
  const THostValue* key = ParamAt(params, count, 2);
  return RunCipher(&CriptFile, params, count, key ? ValueAsAnsiString(*key) : std::string());
}

bool FLDeCriptHandler(THostUserObject&, THostValue*, THostValue* params, int32_t count) {
  // FLDeCript takes only a wide key; scripts rely on its ignoring an ANSI one, so that stays.
  return RunCipher(&DeCriptFile, params, count, TextParam(params, count, 2));
}

}  // namespace dorvane

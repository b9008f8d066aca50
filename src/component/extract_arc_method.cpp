// ExtractArc: extract an archive into a directory, then every archive found in that tree.
#include "archive/format_table.h"
#include "archive/nested_extraction.h"
#include "component/handler_params.h"
#include "component/method_handlers.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace dorvane {

bool ExtractArcHandler(THostUserObject&, THostValue*, THostValue* params, int32_t count) {
  const std::string archive_path = AnsiPathParam(params, count, 0);
  // The call's own: calls on other threads extract into their own directories meanwhile.
  const NativePath output_directory = PathParam(params, count, 1);
  if (!FileExistsTest(archive_path)) return true;
  if (!IsArchiveExt(ExtensionOf(UpperAnsi(archive_path)))) return true;
  if (!IsDirectory(output_directory)) {
    if (output_directory.empty()) throw Error("Unable to create directory");
    // Any other failure shows when the first file cannot be created.
    CreateDirectories(output_directory);
  }
  NestedExtraction run(output_directory);
  run.ExtractWithNested(archive_path);
  return true;
}

}  // namespace dorvane

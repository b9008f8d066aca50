// ExtractArc: extract an archive into a directory, then every archive that extraction wrote.
#include "archive/format_table.h"
#include "archive/item_names.h"
#include "archive/nested_extraction.h"
#include "component/files_methods.h"
#include "platform/error.h"
#include "platform/files.h"
#include "work/thread_budget.h"

namespace dorvane {

// The output directory is the call's own: calls on other threads extract into their own
// directories meanwhile.
void ExtractArc(const AnsiPath& archive, const NativePath& output_directory) {
  const std::string& archive_path = archive.bytes;
  if (!FileExistsTest(archive_path)) return;
  // Decided once, from the name: the run carries it to the reader.
  const std::optional<ArchiveFormat> format = ArchiveFormatOf(ExtensionOf(archive_path));
  if (!format) return;
  const NestedScope scope = NestedScopeSetting();
  OemCodePage();  // a bad setting is refused before anything is written, not at a first name
  if (!IsDirectory(output_directory)) {
    if (output_directory.empty()) throw Error("Unable to create directory");
    // Any other failure shows when the directory is opened.
    CreateDirectories(output_directory);
  }
  // A threads setting that is not valid fails the call here, before anything is written,
  // rather than inside the engine's callbacks.
  ThreadBudget::Process();
  NestedExtraction run(output_directory, scope);
  run.ExtractWithNested(archive_path, *format);
}

}  // namespace dorvane

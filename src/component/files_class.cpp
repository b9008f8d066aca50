#include "component/files_class.h"

#include "archive/format_table.h"
#include "platform/guid.h"

namespace dorvane {

TFilesClass::TFilesClass() {
  try {
    SetNoFormatMarker(NewGuid());
  } catch (...) {
    // A generator failure is not reported: the object is made with the marker it had.
  }
}

std::unique_ptr<THostUserObject> TFilesClass::Create() {
  return std::make_unique<TFilesClass>();
}

}  // namespace dorvane

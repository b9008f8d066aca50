/*
 * Makes a new component object and hands its ownership to the caller.
 */
#include "component/files_class.h"

namespace dorvane {

std::unique_ptr<THostUserObject> TFilesClass::Create() {
  return std::make_unique<TFilesClass>();
}

}  // namespace dorvane

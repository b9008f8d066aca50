// TFilesClass: the library's one component class.
#pragma once

#include <cstdint>
#include <memory>

#include "bridge/host_user_object.h"

namespace dorvane {

class TFilesClass : public THostUserObject {
 public:
  /// Sets PropertyInt to -1 and replaces the process-wide no-format marker.
  TFilesClass();
  ~TFilesClass() override = default;

  static std::unique_ptr<THostUserObject> Create();

  int32_t PropertyValue = -1;
};

}  // namespace dorvane

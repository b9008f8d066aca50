// TFilesClass: the library's one component class.
#pragma once

#include <cstdint>
#include <memory>

#include "bridge/host_user_object.h"

namespace dorvane {

class TFilesClass : public THostUserObject {
 public:
  /// Sets PropertyInt to -1.
  TFilesClass() = default;
  ~TFilesClass() override = default;

  static std::unique_ptr<THostUserObject> Create();

  int32_t PropertyValue = -1;
};

}  // namespace dorvane

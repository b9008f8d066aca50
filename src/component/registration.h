// Registration of TFilesClass with the host bridge.
#pragma once

namespace dorvane {

class TClassRegList;

/// Registers the class "TFilesClass" under the extension name "Files", with its eight methods
/// in their fixed order, their defaults and its property.
void RegisterFilesClass(TClassRegList& registry);

}  // namespace dorvane

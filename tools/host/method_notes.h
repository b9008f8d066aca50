// What the host tells of the methods of the class it knows, beyond their registration: the
// names of their parameters and whether they give a result. The registration carries no
// parameter names, and it marks every method as one that may be called for a value, whether
// or not the method ever sets one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::host {

struct MethodNotes {
  std::vector<std::string_view> parameters;
  bool returns_value = false;
};

/// The notes of a method of TFilesClass by its English name, or nothing for a name the host
/// does not know or a parameter count other than the one the notes are for (another build of
/// the library, or another library).
std::optional<MethodNotes> KnownMethodNotes(std::u16string_view english_name,
                                            int32_t parameter_count);

}  // namespace dorvane::host

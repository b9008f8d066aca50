// GUIDs from the operating system's generator, and their registry text form.
#pragma once

#include <cstdint>
#include <string>

namespace dorvane {

struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  friend bool operator==(const Guid&, const Guid&) = default;
};

/// A new random (version 4) GUID. Raises Error when the generator fails.
Guid NewGuid();

/// The 38-character braced upper-case form, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::u16string GuidText(const Guid& guid);

}  // namespace dorvane

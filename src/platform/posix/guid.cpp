/*
 * Makes random GUIDs from the kernel's random source and writes a GUID as hexadecimal text in
 * braces.
 */
#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/error.h"
#include "platform/hex.h"

namespace dorvane {
namespace {

void FillRandom(uint8_t* bytes, size_t size) {
  size_t filled = 0;
  // getrandom may give fewer bytes than asked for, or stop for a signal; either way the loop asks
  // again for just the part still unfilled.
  while (filled < size) {
    ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error("Cannot generate a GUID. " + SystemErrorText(errno));
    }
    filled += static_cast<size_t>(got);
  }
}

}  // namespace

Guid NewGuid() {
  uint8_t bytes[16];
  FillRandom(bytes, sizeof bytes);
  Guid guid;
  std::memcpy(&guid.Data1, bytes, 4);
  std::memcpy(&guid.Data2, bytes + 4, 2);
  std::memcpy(&guid.Data3, bytes + 6, 2);
  std::memcpy(guid.Data4, bytes + 8, 8);
  // The masks overwrite only the fixed bits and keep the rest random: Data3 0xABCD becomes 0x4BCD,
  // and Data4[0] 0xFF becomes 0xBF below.
  guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);   // version 4
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return guid;
}

std::u16string GuidText(const Guid& guid) {
  std::u16string text = u"{";
  AppendHex(text, guid.Data1, 8);
  text += u'-';
  AppendHex(text, guid.Data2, 4);
  text += u'-';
  AppendHex(text, guid.Data3, 4);
  text += u'-';
  AppendHex(text, guid.Data4[0], 2);
  AppendHex(text, guid.Data4[1], 2);
  text += u'-';
  AppendHexBytes(text, guid.Data4 + 2, 6);
  text += u'}';
  return text;
}

}  // namespace dorvane

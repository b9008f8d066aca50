/*
 * Supports the cipher tests by computing expected output independently of the library and by
 * calling its cipher methods with prepared host values. A test typically runs CallCipher, then
 * compares the file it wrote with the result of Expected.
 */
#include "cipher_support.h"

#include <algorithm>
#include <fstream>

namespace dorvane::testing {

std::string Expected(const std::string& plain, const std::string& key, bool encrypt) {
  std::string out = plain;
  for (size_t n = 0; n < out.size(); ++n) {
    // The key repeats from its start, so it must not be empty unless the text is. Unsigned bytes
    // wrap at 256: 0xFF + 0x02 gives 0x01, and 0x01 - 0x02 gives 0xFF again.
    const auto k = static_cast<unsigned char>(key[n % key.size()]);
    const auto b = static_cast<unsigned char>(out[n]);
    out[n] = static_cast<char>(encrypt ? (b + k) & 0xFF : (b - k) & 0xFF);
  }
  return out;
}

std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string BuiltDefaultKey() {
  std::ifstream in(std::filesystem::path(DORVANE_LIBRARY_PATH).parent_path() / "dorvane.conf");
  std::string line;
  while (std::getline(in, line)) {
    // The prefix is 13 characters long and must match exactly, spaces included; the first such
    // line wins.
    if (line.rfind("cipher_key = ", 0) == 0) return line.substr(13);
  }
  return {};
}

host::CallOutcome CallCipher(host::Component& component, const std::u16string& method,
                             const std::string& source, const std::string& destination,
                             THostValue key) {
  const std::u16string wide_source = host::Utf16(source);
  const std::u16string wide_destination = host::Utf16(destination);
  std::vector<THostValue> params = {host::TextValue(wide_source), host::TextValue(wide_destination),
                                    key};
  return component.CallWithValues(component.LookupMethod(method), params);
}

}  // namespace dorvane::testing

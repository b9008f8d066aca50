// A symbolic link's place and target (the bytes before the first newline, "/" between its
// parts, then the target) through the walk that decides whether the link is made. An accepted
// target, resolved again as the system resolves it with only the folders the walk names taken
// as folders, must never climb above the output directory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/link_target.h"
#include "platform/files.h"

namespace {

std::vector<std::string> Split(std::string_view text, bool (*separates)(char)) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (separates(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

bool IsSlash(char c) {
  return c == '/';
}

/// True when the entered names lead into one of the folders the walk names.
bool Named(const std::vector<dorvane::ClimbedFolder>& climbed, size_t kept,
           const std::vector<std::string>& entered) {
  for (const dorvane::ClimbedFolder& folder : climbed) {
    if (folder.link_parts_kept == kept && folder.entered.size() >= entered.size() &&
        std::equal(entered.begin(), entered.end(), folder.entered.begin())) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::vector<dorvane::NativeString> link;
  for (const std::string& part : Split(input.substr(0, newline), IsSlash)) {
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) {
      return 0;  // no place an item could have
    }
    link.push_back(dorvane::NativePath(part).native());
  }
  const std::string_view target = input.substr(newline + 1);
  const auto climbed = dorvane::WalkLinkTarget(link, target);
  if (!climbed) return 0;
  if (target.find('\0') != std::string_view::npos) std::abort();
  // The system's walk: ".." goes back through a name only where that name was checked to be
  // a folder; anywhere else it could lead anywhere, and the walk must not have allowed it.
  size_t kept = link.size() - 1;
  std::vector<std::string> entered;
  for (const std::string& part : Split(target, dorvane::IsPathSeparator)) {
    if (part.find(':') != std::string::npos) std::abort();
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      entered.push_back(part);
    } else if (!entered.empty()) {
      if (!Named(*climbed, kept, entered)) std::abort();
      entered.pop_back();
    } else if (kept > 0) {
      --kept;
    } else {
      std::abort();  // above the output directory
    }
  }
  return 0;
}

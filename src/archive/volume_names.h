// The naming rules of volume sets, and what a volume says of the next one, for readers that
// find a set's volumes themselves.
#pragma once

#include <string>
#include <string_view>

namespace dorvane {

/// The name of the RAR volume after the named one, in the name's own case: "x.part1.rar"
/// gives "x.part2.rar" (as many digits, more when they run out), "x.rar" gives "x.r00",
/// "x.r00" gives "x.r01" and "x.r99" gives "x.s00". Empty when the name follows neither rule.
std::string NextRarVolumeName(std::string_view name);

/// True when the name is that of a later RAR volume: "x.partN.rar" with N above 1, or an
/// old-style "x.r00" to "x.z99".
bool IsLaterRarVolumeName(std::string_view name);

/// The name of the ARJ volume after the named one, in the name's own case: "x.arj" gives
/// "x.a01", "x.a01" gives "x.a02", up to "x.a99". Empty when the name follows neither rule.
std::string NextArjVolumeName(std::string_view name);

/// True when the first bytes of a file are an ARJ main header that announces a next volume.
bool ArjAnnouncesNextVolume(std::string_view head);

}  // namespace dorvane

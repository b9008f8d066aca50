#include "archive/format_table.h"

namespace dorvane {
namespace {

Guid g_no_format_marker;

}  // namespace

Guid NoFormatMarker() { return g_no_format_marker; }

void SetNoFormatMarker(const Guid& marker) { g_no_format_marker = marker; }

}  // namespace dorvane

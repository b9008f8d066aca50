// Start-up and shut-down of the host bridge.
#pragma once

namespace dorvane {

/// Fills the interface tables and makes the empty class registry.
void InitBridge();
/// Destroys the registry.
void FreeBridge();

}  // namespace dorvane

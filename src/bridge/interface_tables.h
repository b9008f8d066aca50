// The three process-wide operation tables that a component handle points at.
#pragma once

#include "dorvane/hostapi.h"

namespace dorvane {

class THostUserObject;

/// Fills the three tables; called once at load, before anything can use them.
void InitInterfaceTables();

const DvTableEntry* LifecycleTable();
const DvTableEntry* ExtensionTable();
const DvTableEntry* LocaleTable();

/// The object a table operation is meant for: four words after the table word it was
/// reached through.
THostUserObject& ObjectOfView(void* view);

}  // namespace dorvane

// The method and property handlers of TFilesClass, one unit each.
#pragma once

#include <cstdint>

#include "dorvane/hostapi.h"

namespace dorvane {

// Declares handlers of one shape: each method handler takes the object it is called on, a place
// for the result, and the parameter array with its count. The forward declaration is enough here,
// as the objects are passed by reference only.
class THostUserObject;

bool ExtractArcHandler(THostUserObject& object, THostValue* result, THostValue* params,
                       int32_t count);
bool FLCriptHandler(THostUserObject& object, THostValue* result, THostValue* params, int32_t count);
bool FLDeCriptHandler(THostUserObject& object, THostValue* result, THostValue* params,
                      int32_t count);
bool GetGUIDHandler(THostUserObject& object, THostValue* result, THostValue* params, int32_t count);
bool FileMD5Handler(THostUserObject& object, THostValue* result, THostValue* params, int32_t count);
bool PackDirHandler(THostUserObject& object, THostValue* result, THostValue* params, int32_t count);
bool PackFileHandler(THostUserObject& object, THostValue* result, THostValue* params,
                     int32_t count);
bool FileVersHandler(THostUserObject& object, THostValue* result, THostValue* params,
                     int32_t count);

// One slot serves both directions: it is filled when get is true and read as the new number
// otherwise. A null slot raises Error.
bool PropertyIntHandler(THostUserObject& object, THostValue* value, bool get);

}  // namespace dorvane

/*
 * Holds the process-wide list of component classes and builds the description of each one.
 * InitRegistry has to run before Registry can hand the list out. Classes are then appended, each
 * collecting methods and properties whose order of adding becomes the index for MethAt and PropAt.
 * Entries sit behind unique_ptr, so a reference from AddClass or AddMethod stays good while the
 * vectors grow.
 */
#include "bridge/registry.h"

#include <string_view>

#include "platform/error.h"

namespace dorvane {
namespace {

// A plain pointer: the load and unload hooks decide its lifetime, not the order in which
// the C++ run time destroys static objects.
TClassRegList* g_registry = nullptr;

}  // namespace

void TDefParamList::AddDefault(const char16_t* text, int32_t param_number) {
  TDefParamValue item;
  // Callers count parameters from 1 and the stored index counts from 0, so parameter 1 becomes
  // index 0.
  item.ParamIndex = param_number - 1;
  item.Value.TypeWord = hvWideString;
  item.Value.Data.Pointer = const_cast<char16_t*>(text);
  // Length is in UTF-16 units without the terminator; finding it scans the text, so text must not
  // be null.
  item.Value.Length = static_cast<intptr_t>(std::u16string_view(text).size());
  Items.push_back(item);
}

TClassReg::TClassReg(TCreator creator, std::u16string extension_name, std::u16string class_name)
    : Creator(creator),
      ExtensionName(std::move(extension_name)),
      ClassName(std::move(class_name)) {}

TClassReg::~TClassReg() {
  // Cleared by hand because members are destroyed in reverse order of declaration, which would
  // take Meths before Props.
  Props.clear();
  Meths.clear();
}

TMethReg& TClassReg::AddMethod(std::u16string name, std::u16string local_name,
                               TMethodHandler handler, int32_t param_count) {
  auto method = std::make_unique<TMethReg>();
  method->Name = std::move(name);
  method->LocalName = std::move(local_name);
  method->HasResult = true;
  method->ParamCount = param_count;
  method->Handler = handler;
  Meths.push_back(std::move(method));
  return *Meths.back();
}

void TClassReg::AddProperty(std::u16string name, std::u16string local_name, bool readable,
                            bool writable, TPropertyHandler handler) {
  auto property = std::make_unique<TPropReg>();
  property->Name = std::move(name);
  property->LocalName = std::move(local_name);
  property->Readable = readable;
  property->Writable = writable;
  property->Handler = handler;
  Props.push_back(std::move(property));
}

const TPropReg* TClassReg::PropAt(int32_t index) const {
  if (index < 0 || index >= PropCount()) return nullptr;
  return Props[static_cast<size_t>(index)].get();
}

const TMethReg* TClassReg::MethAt(int32_t index) const {
  if (index < 0 || index >= MethCount()) return nullptr;
  return Meths[static_cast<size_t>(index)].get();
}

TClassReg& TClassRegList::AddClass(TCreator creator, std::u16string extension_name,
                                   std::u16string class_name) {
  if (!names_.empty()) names_ += u'|';
  // The name must be joined here, before it is moved into the new class below; "A" then "B" gives
  // "A|B".
  names_ += class_name;
  Items.push_back(
      std::make_unique<TClassReg>(creator, std::move(extension_name), std::move(class_name)));
  return *Items.back();
}

TClassRegList& Registry() {
  if (!g_registry) throw Error("The class registry is not initialised");
  return *g_registry;
}

void InitRegistry() {
  // A repeated call starts from an empty list, and references into the former one become invalid.
  FreeRegistry();
  g_registry = new TClassRegList;
}

void FreeRegistry() {
  delete g_registry;
  g_registry = nullptr;
}

}  // namespace dorvane

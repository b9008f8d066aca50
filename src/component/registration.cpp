/*
 * Describes the component class to the host bridge: a constant table ties each exported name,
 * local name and set of defaults to a typed function, and RegisterFilesClass enters the class,
 * then that table, then the property. The functions themselves stay free of host types, since the
 * adaptors stand between them and the host.
 */
#include "component/registration.h"

#include "bridge/method_adaptor.h"
#include "bridge/registry.h"
#include "component/files_class.h"
#include "component/files_methods.h"
#include "platform/files.h"

namespace dorvane {
namespace {

// Names and defaults refer to these texts for as long as the registry lives.
constexpr char16_t kEmpty[] = u"";
// The default of the format parameter in PackDir and PackFile, whose two paths default to empty
// text.
constexpr char16_t kSevenZip[] = u".7Z";

// These are named arrays because they serve as template arguments, where a string literal is not
// allowed.
constexpr char16_t kExtractArc[] = u"ExtractArc";
constexpr char16_t kFLCript[] = u"FLCript";
constexpr char16_t kFLDeCript[] = u"FLDeCript";
constexpr char16_t kGetGUID[] = u"GetGUID";
constexpr char16_t kFileMD5[] = u"FileMD5";
constexpr char16_t kPackDir[] = u"PackDir";
constexpr char16_t kPackFile[] = u"PackFile";
constexpr char16_t kFileVers[] = u"FileVers";
constexpr char16_t kPropertyInt[] = u"PropertyInt";

// The eight methods in their fixed order, with their local names and defaults.
constexpr MethodBinding kFilesMethods[] = {
    BindMethod<kExtractArc, &ExtractArc>(u"РаспаковатьАрхив", kEmpty, kDefaultOutputDirectory),
    BindMethod<kFLCript, &FLCript>(u"ШифроватьФайл", kEmpty, kEmpty, kEmpty),
    BindMethod<kFLDeCript, &FLDeCript>(u"ДешифроватьФайл", kEmpty, kEmpty, kEmpty),
    BindMethod<kGetGUID, &GetGUID>(u"GUID"),
    BindMethod<kFileMD5, &FileMD5>(u"MD5"),
    BindMethod<kPackDir, &PackDir>(u"УпаковатьПапку", kEmpty, kEmpty, kSevenZip),
    BindMethod<kPackFile, &PackFile>(u"УпаковатьФайл", kEmpty, kEmpty, kSevenZip),
    BindMethod<kFileVers, &FileVers>(u"ВерсияФайла"),
};

}  // namespace

void RegisterFilesClass(TClassRegList& registry) {
  // The methods and the property go onto the entry AddClass returns, so the class must be added
  // first.
  TClassReg& files = registry.AddClass(&TFilesClass::Create, u"Files", u"TFilesClass");
  RegisterMethods(files, kFilesMethods);
  // The adaptor is given the member's address and works on PropertyValue directly.
  files.AddProperty(
      kPropertyInt, u"СвойствоЧисло", true, true,
      &IntegerPropertyAdaptor<kPropertyInt, TFilesClass, &TFilesClass::PropertyValue>);
}

}  // namespace dorvane

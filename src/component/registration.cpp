#include "component/registration.h"

#include "bridge/registry.h"
#include "component/files_class.h"
#include "component/method_handlers.h"
#include "platform/files.h"

namespace dorvane {
namespace {

// Defaults refer to this text for as long as the registry lives.
const char16_t kEmpty[] = u"";
const char16_t kSevenZip[] = u".7Z";

}  // namespace

void RegisterFilesClass(TClassRegList& registry) {
  TClassReg& files = registry.AddClass(&TFilesClass::Create, u"Files", u"TFilesClass");

  TMethReg& extract = files.AddMethod(u"ExtractArc", u"РаспаковатьАрхив", &ExtractArcHandler, 2);
  extract.Defaults.AddDefault(kEmpty, 1);
  extract.Defaults.AddDefault(kDefaultOutputDirectory, 2);

  TMethReg& crypt = files.AddMethod(u"FLCript", u"ШифроватьФайл", &FLCriptHandler, 3);
  crypt.Defaults.AddDefault(kEmpty, 1);
  crypt.Defaults.AddDefault(kEmpty, 2);
  crypt.Defaults.AddDefault(kEmpty, 3);

  TMethReg& decrypt = files.AddMethod(u"FLDeCript", u"ДешифроватьФайл", &FLDeCriptHandler, 3);
  decrypt.Defaults.AddDefault(kEmpty, 1);
  decrypt.Defaults.AddDefault(kEmpty, 2);
  decrypt.Defaults.AddDefault(kEmpty, 3);

  files.AddMethod(u"GetGUID", u"GUID", &GetGUIDHandler, 0);
  files.AddMethod(u"FileMD5", u"MD5", &FileMD5Handler, 1);

  TMethReg& pack_dir = files.AddMethod(u"PackDir", u"УпаковатьПапку", &PackDirHandler, 3);
  pack_dir.Defaults.AddDefault(kEmpty, 1);
  pack_dir.Defaults.AddDefault(kEmpty, 2);
  pack_dir.Defaults.AddDefault(kSevenZip, 3);

  TMethReg& pack_file = files.AddMethod(u"PackFile", u"УпаковатьФайл", &PackFileHandler, 3);
  pack_file.Defaults.AddDefault(kEmpty, 1);
  pack_file.Defaults.AddDefault(kEmpty, 2);
  pack_file.Defaults.AddDefault(kSevenZip, 3);

  files.AddMethod(u"FileVers", u"ВерсияФайла", &FileVersHandler, 1);

  files.AddProperty(u"PropertyInt", u"СвойствоЧисло", true, true, &PropertyIntHandler);
}

}  // namespace dorvane

// FLCript and FLDeCript: the file cipher with the script's key, or the default key.
#include "cipher/file_cript.h"
#include "component/files_methods.h"
#include "platform/files.h"

namespace dorvane {
namespace {

using Routine = void (*)(const NativePath&, const NativePath&, const std::string&);

void RunCipher(Routine routine, const NativePath& source, const NativePath& destination,
               std::string key) {
  if (key.empty()) key = DefaultCipherKey();
  // A source that is not there is nothing to do; one that is there and cannot be read, or a
  // destination that cannot be written, is an error the script sees.
  if (FileExistsTest(source)) routine(source, destination, key);
}

}  // namespace

void FLCript(const NativePath& source, const NativePath& destination, const AnsiValueText& key) {
  RunCipher(&CriptFile, source, destination, key.bytes);
}

void FLDeCript(const NativePath& source, const NativePath& destination, const AnsiText& key) {
  RunCipher(&DeCriptFile, source, destination, key.bytes);
}

}  // namespace dorvane

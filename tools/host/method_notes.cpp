#include "method_notes.h"

namespace dorvane::host {
namespace {

struct KnownMethod {
  std::u16string_view name;
  MethodNotes notes;
};

const std::vector<KnownMethod>& KnownMethods() {
  static const std::vector<KnownMethod> methods = {
      {u"ExtractArc", {{"archive", "output directory"}, false}},
      {u"FLCript", {{"source", "destination", "key"}, false}},
      {u"FLDeCript", {{"source", "destination", "key"}, false}},
      {u"GetGUID", {{}, true}},
      {u"FileMD5", {{"file"}, true}},
      {u"PackDir", {{"directory", "archive", "format"}, false}},
      {u"PackFile", {{"file", "archive", "format"}, false}},
      {u"FileVers", {{"file"}, true}},
  };
  return methods;
}

}  // namespace

std::optional<MethodNotes> KnownMethodNotes(std::u16string_view english_name,
                                            int32_t parameter_count) {
  for (const KnownMethod& method : KnownMethods()) {
    if (method.name == english_name &&
        static_cast<int32_t>(method.notes.parameters.size()) == parameter_count) {
      return method.notes;
    }
  }
  return std::nullopt;
}

}  // namespace dorvane::host

// A build without a deflate decoder of its own: the engine decodes every zip item.
#include "archive/zip_item_inflater.h"

namespace dorvane {

std::unique_ptr<ZipItemInflater> ZipItemInflater::New() {
  return nullptr;
}

}  // namespace dorvane

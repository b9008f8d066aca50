#include "archive/extraction_state.h"

namespace dorvane {
namespace {

// Made on first use and freed by the unload hook, never by the run time's static destructors.
std::string* g_output_directory = nullptr;

}  // namespace

std::string& OutputDirectory() {
  if (g_output_directory == nullptr) g_output_directory = new std::string;
  return *g_output_directory;
}

void ReleaseExtractionState() {
  delete g_output_directory;
  g_output_directory = nullptr;
}

}  // namespace dorvane

// The moves of a directory handle, alike on every platform (closing is the platform's).
#include "platform/directory.h"

#include <utility>

namespace dorvane {

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, kInvalid)),
      open_error_(other.open_error_),
      path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kInvalid);
    open_error_ = other.open_error_;
    path_ = std::move(other.path_);
  }
  return *this;
}

Directory::~Directory() {
  Close();
}

Directory Directory::Failed(int error) {
  Directory directory;
  directory.open_error_ = error;
  return directory;
}

}  // namespace dorvane

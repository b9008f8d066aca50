#include "console_progress.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "terminal.h"

namespace dorvane::host {
namespace {

// Quick calls show nothing: the line appears once a call has run this long.
constexpr double kQuietSeconds = 1.0;
// The line keeps to this width at least, whatever the terminal says.
constexpr size_t kMinLineWidth = 20;

std::string Formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Amount(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  return Formatted(unit == 0 ? "%.0f " : "%.1f ", bytes) + kUnits[unit];
}

/// Code points of UTF-8 text: what a terminal gives a column each, near enough.
size_t Width(const std::string& text) {
  size_t width = 0;
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

/// The first count code points of UTF-8 text.
std::string Head(const std::string& text, size_t count) {
  size_t end = 0;
  for (size_t kept = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && kept++ == count) break;
  }
  return text.substr(0, end);
}

/// The last count code points of UTF-8 text.
std::string Tail(const std::string& text, size_t count) {
  size_t start = text.size();
  for (size_t kept = 0; start > 0 && kept < count;) {
    --start;
    kept += (static_cast<unsigned char>(text[start]) & 0xC0) != 0x80;
  }
  return text.substr(start);
}

std::u16string TextAt(const DvChar16* text) {
  return text == nullptr ? std::u16string()
                         : std::u16string(reinterpret_cast<const char16_t*>(text));
}

}  // namespace

std::string ProgressLine(const DvProgress& progress, double seconds, size_t width) {
  std::string line = Utf8(TextAt(progress.MethodName));
  if (progress.BytesTotal > 0) {
    line += Formatted(" %3.0f%%", 100.0 * static_cast<double>(progress.BytesDone) /
                                      static_cast<double>(progress.BytesTotal));
  } else if (progress.ItemsTotal > 0) {
    line += Formatted(" %3.0f%%", 100.0 * static_cast<double>(progress.ItemsDone) /
                                      static_cast<double>(progress.ItemsTotal));
  }
  // Appended a piece at a time: GCC 12 warns falsely of a literal put before a temporary.
  const auto done = static_cast<double>(progress.BytesDone);
  line += ' ';
  line += Amount(done);
  if (progress.BytesTotal > 0) {
    line += " of ";
    line += Amount(static_cast<double>(progress.BytesTotal));
  }
  if (seconds > 0) {
    line += ", ";
    line += Amount(done / seconds);
    line += "/s";
  }
  if (progress.ItemsDone > 0) {
    line +=
        ", " + std::to_string(progress.ItemsDone) + " item" + (progress.ItemsDone == 1 ? "" : "s");
  }
  const std::string item = Utf8(TextAt(progress.Item));
  const size_t used = Width(line) + 2;
  if (!item.empty() && used + 4 < width) {
    const size_t room = width - used;
    line += "  " + (Width(item) <= room ? item : "..." + Tail(item, room - 3));
  }
  return Head(line, width);
}

ConsoleProgress::ConsoleProgress(Library& library, bool show) : library_(library), show_(show) {
  if (library_.set_progress_callback != nullptr) {
    library_.set_progress_callback(&ConsoleProgress::OnProgress, this);
  }
}

ConsoleProgress::~ConsoleProgress() {
  if (library_.set_progress_callback != nullptr) library_.set_progress_callback(nullptr, nullptr);
}

ConsoleProgress::Call::Call(ConsoleProgress* progress) : progress_(progress) {
  if (progress_ == nullptr) return;
  progress_->started_ = std::chrono::steady_clock::now();
  interrupts_.emplace();
}

ConsoleProgress::Call::~Call() {
  if (progress_ != nullptr) progress_->Erase();
}

int32_t DV_STDCALL ConsoleProgress::OnProgress(void* context, const DvProgress* progress) {
  auto& self = *static_cast<ConsoleProgress*>(context);
  // Never a C++ exception into the library: a display that fails only shows nothing.
  try {
    if (progress->Final) {
      self.Erase();
    } else if (self.show_) {
      self.Draw(*progress);
    }
  } catch (...) {
  }
  return InterruptCatch::Interrupted() ? DV_PROGRESS_STOP : DV_PROGRESS_CONTINUE;
}

void ConsoleProgress::Draw(const DvProgress& progress) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
  if (elapsed.count() < kQuietSeconds) return;
  // One column short of the terminal's width, so that the line never wraps.
  const std::string line =
      ProgressLine(progress, elapsed.count(), std::max(StderrColumns(), kMinLineWidth + 1) - 1);
  const size_t width = Width(line);
  // Whatever the last line had beyond this one is blanked out.
  std::cerr << '\r' << line << std::string(drawn_width_ > width ? drawn_width_ - width : 0, ' ')
            << '\r' << line << std::flush;
  drawn_width_ = width;
}

void ConsoleProgress::Erase() {
  if (drawn_width_ == 0) return;
  std::cerr << '\r' << std::string(drawn_width_, ' ') << '\r' << std::flush;
  drawn_width_ = 0;
}

}  // namespace dorvane::host

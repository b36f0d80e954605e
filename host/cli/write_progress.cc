#include "host/cli/write_progress.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/clock.h"

namespace host {
namespace {

constexpr uint64_t kSector = 2048;
constexpr uint64_t kMiB = 1024 * 1024;
// The system area and the volume descriptors before anything else of an image.
constexpr uint64_t kFixedSectors = 16 + 4;
// Room a folder or file takes in the directories and path tables of both name sets,
// rounded up: one record of at most about 100 bytes in each.
constexpr uint64_t kEntryBytes = 2 * 100;

std::optional<uint64_t> process_bytes_written() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return std::nullopt;
}

}  // namespace

uint64_t estimated_image_bytes(const LayoutSummary& summary, uint64_t file_sectors) {
  // Each folder's directory takes at least a sector in each name set.
  const uint64_t directory_sectors =
      2 * (summary.folders + 1) + (summary.folders + summary.files) * kEntryBytes / kSector;
  return (kFixedSectors + directory_sectors + file_sectors) * kSector;
}

std::string size_text(uint64_t bytes) {
  char text[32];
  if (bytes < kMiB) {
    std::snprintf(text, sizeof text, "%llu KiB",
                  static_cast<unsigned long long>((bytes + 1023) / 1024));
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
  }
  return text;
}

std::string duration_text(uint64_t seconds) {
  char text[32];
  const unsigned long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", m, s);
  }
  return text;
}

WriteProgress::Sources WriteProgress::of_this_process() {
  return Sources{platform::monotonic_ms, process_bytes_written};
}

WriteProgress::WriteProgress(uint64_t expected_bytes, Sources sources)
    : expected_(expected_bytes), sources_(std::move(sources)) {}

void WriteProgress::start() {
  started_ms_ = sources_.clock_ms();
  written_at_start_ = sources_.bytes_written();
}

std::optional<uint64_t> WriteProgress::written() const {
  if (!written_at_start_) return std::nullopt;
  const std::optional<uint64_t> now = sources_.bytes_written();
  if (!now || *now < *written_at_start_) return std::nullopt;
  return *now - *written_at_start_;
}

std::string WriteProgress::line(const std::string& title, const std::string& file) const {
  std::string text = title;
  const std::optional<uint64_t> done = written();
  if (done) {
    // An estimate that fell short grows with what was written.
    const uint64_t expected = std::max(expected_, *done + 1);
    const uint64_t percent = std::min<uint64_t>(99, *done * 100 / expected);
    text += "  " + std::to_string(percent) + "%  " + size_text(*done);
    const uint64_t elapsed_ms = sources_.clock_ms() - started_ms_;
    if (elapsed_ms >= 1000 && *done > 0) {
      const double rate = static_cast<double>(*done) * 1000.0 / static_cast<double>(elapsed_ms);
      char figure[32];
      std::snprintf(figure, sizeof figure, "%.1f MiB/s", rate / kMiB);
      text += std::string("  ") + figure + "  " +
              duration_text(static_cast<uint64_t>(static_cast<double>(expected - *done) / rate)) +
              " left";
    }
  }
  if (!file.empty()) text += "  " + file;
  return text;
}

}  // namespace host

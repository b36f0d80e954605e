// The progress of an image being written, as the command line shows it: percent of the
// image's expected size, MiB written, the rate and the time left.
//
// The plug-in's boxes name only the file being written, so the figures come from outside
// it: the bytes this process has written since the write began (the image is almost all
// of them), against a size estimated from the layout before the write (its files' data in
// whole sectors and room for the directories). The percent stays below 100 until the
// write has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/scripted/layout_listing.h"

namespace host {

// The image's expected size in bytes for a layout of `summary`'s folders and files, each
// file's data in whole 2048-byte sectors; `file_sectors` is the sum of the files' sectors
// (the layout walk gives each file's size).
uint64_t estimated_image_bytes(const LayoutSummary& summary, uint64_t file_sectors);

// "12.3 MiB"; bytes below 1 MiB in KiB ("512 KiB").
std::string size_text(uint64_t bytes);

// "0:07", "12:34", "1:02:03".
std::string duration_text(uint64_t seconds);

class WriteProgress {
 public:
  struct Sources {
    std::function<uint64_t()> clock_ms;  // monotonic milliseconds
    // Bytes this process has written so far; no value when it cannot be told.
    std::function<std::optional<uint64_t>()> bytes_written;
  };
  // The process's own counters: the monotonic clock and the bytes written by the process
  // (/proc/self/io).
  static Sources of_this_process();

  WriteProgress(uint64_t expected_bytes, Sources sources);

  // The write begins now.
  void start();
  // Bytes written since start(), when they can be told.
  std::optional<uint64_t> written() const;
  // The figures after `title`, then `file`: "Writing  45%  123.4 MiB  12.3 MiB/s  0:12 left
  // FILE". The rate and the time left appear once a second has passed.
  std::string line(const std::string& title, const std::string& file) const;

 private:
  uint64_t expected_;
  Sources sources_;
  uint64_t started_ms_ = 0;
  std::optional<uint64_t> written_at_start_;
};

}  // namespace host

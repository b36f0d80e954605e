// The write dialog's texts turned into setting values: the volume label, cut to what the
// image and the setting hold, and the speed number.
#pragma once

#include <cstdint>
#include <string>

namespace ortolan {

// Longest volume label, in characters: the primary volume descriptor's identifier field.
constexpr size_t VOLUME_LABEL_MAX_CHARS = 32;

// `text` cut at a character boundary to at most VOLUME_LABEL_MAX_CHARS characters and to
// at most `max_bytes` bytes (what the vol_label setting holds besides its terminator).
// Characters are those of the console's code page; a byte that forms none counts as one.
std::string cut_volume_label(const char* text, size_t max_bytes);

// The decimal number at the start of `text`; 0 when it starts with no digit. Numbers beyond
// what the setting holds are taken as the largest it holds.
int32_t parse_speed(const char* text);

}  // namespace ortolan

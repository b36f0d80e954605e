// The texts of the volume descriptors, cut to their fields at a whole character: a field of
// bytes takes the console text's bytes, a Joliet field its UCS-2 units.
#pragma once

#include <cstddef>
#include <string>

namespace ortolan {

// Bytes of the volume label's field in the primary descriptor; the Joliet descriptor's field
// holds half as many UCS-2 units.
constexpr size_t VOLUME_LABEL_FIELD = 32;

// The longest start of `text` of at most `bytes` bytes that ends at a character boundary.
std::string text_for_byte_field(const std::string& text, size_t bytes);

// The longest start of `text`, as UCS-2, of at most `units` units that does not split a
// surrogate pair.
std::u16string text_for_wide_field(const std::string& text, size_t units);

// Whether the label `label` does not fit its field in the primary descriptor or, with
// `joliet`, in the Joliet one. When it does not, *as_written says how it is written: the
// primary descriptor's text, and the Joliet one's after it when that differs.
bool volume_label_shortened(const std::string& label, bool joliet, std::string* as_written);

}  // namespace ortolan

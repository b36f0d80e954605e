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

// The volume label as the primary descriptor holds it: with `strict` (strict ISO 9660
// names) in d-characters, mapped as ISO identifiers are (a-z to capitals, A-Z, 0-9 and '_'
// kept, every other character, one beyond ASCII included, one '_'); else as typed. The
// Joliet descriptor always holds the label as typed.
std::string primary_volume_label(const std::string& label, bool strict);

// Whether the label `label` does not fit its field in the primary descriptor (as
// primary_volume_label gives it) or, with `joliet`, in the Joliet one. When it does not,
// *as_written says how it is written: the primary descriptor's text, and the Joliet one's
// after it when that differs.
bool volume_label_shortened(const std::string& label, bool joliet, bool strict,
                            std::string* as_written);

}  // namespace ortolan

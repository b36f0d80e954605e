#include "iso/descriptor_text.h"

#include "platform/codepage.h"

namespace ortolan {

namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

std::string text_for_byte_field(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // Whole characters of the console's code page only: the field ends before the character
  // it would split (bytes that form no character count as characters of one byte).
  size_t cut = 0;
  for (size_t length = 0; cut < text.size(); cut += length) {
    platform::oem_decode(std::string_view(text).substr(cut), &length);
    if (cut + length > bytes) break;
  }
  return text.substr(0, cut);
}

std::u16string text_for_wide_field(const std::string& text, size_t units) {
  // Converted through the console's code page as the names are, not byte by byte: a byte
  // widened on its own is a character only in a single-byte code page, and the bytes of a
  // UTF-8 label (on Linux) widened one by one would be other characters.
  std::u16string wide = platform::oem_to_ucs2(text);
  if (wide.size() > units) {
    wide.resize(units);
    if (!wide.empty() && is_high_surrogate(wide.back())) wide.pop_back();
  }
  return wide;
}

std::string primary_volume_label(const std::string& label, bool strict) {
  if (!strict) return label;
  std::string mapped;
  for (size_t offset = 0, length = 0; offset < label.size(); offset += length) {
    const char32_t c = platform::oem_decode(std::string_view(label).substr(offset), &length);
    if (c >= 'a' && c <= 'z') {
      mapped += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      mapped += static_cast<char>(c);
    } else {
      mapped += '_';
    }
  }
  return mapped;
}

bool volume_label_shortened(const std::string& label, bool joliet, bool strict,
                            std::string* as_written) {
  const std::string whole_primary = primary_volume_label(label, strict);
  const std::string primary = text_for_byte_field(whole_primary, VOLUME_LABEL_FIELD);
  const std::u16string whole = platform::oem_to_ucs2(label);
  const std::u16string wide = text_for_wide_field(label, VOLUME_LABEL_FIELD / 2);
  const bool primary_cut = primary.size() < whole_primary.size();
  const bool joliet_cut = joliet && wide.size() < whole.size();
  if (!primary_cut && !joliet_cut) return false;
  *as_written = "\"" + primary + "\"";
  const std::string joliet_text = platform::ucs2_to_oem(wide);
  if (joliet_cut && joliet_text != primary) *as_written += ", Joliet: \"" + joliet_text + "\"";
  return true;
}

}  // namespace ortolan

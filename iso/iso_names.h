// ISO 9660 identifiers: every entry's second name, derived from its long name under the
// naming options, its folder's children linked in ISO-name order, clashes numbered away,
// and ISO paths kept within 255 characters. Also the Joliet identifier of an entry.
#pragma once

#include <cstdint>
#include <string>

#include "tree/image_node.h"
#include "tree/long_names.h"

namespace ortolan {

// Characters of the long name a derived identifier keeps, and the bound of comparisons.
constexpr int ISO_NAME_MAX = 37;
// Longest ISO path of a file.
constexpr int ISO_PATH_MAX = 255;
// Longest identifier in bytes, so that a directory record (33 bytes and the identifier)
// always fits its one-byte length; only a plain copy of a long name can come near it.
constexpr int ISO_NAME_BYTES_MAX = 200;
// The same when the records carry Rock Ridge entries: a CE entry must fit behind it.
constexpr int ISO_NAME_BYTES_MAX_ROCK = 192;
// Longest Joliet identifier in UTF-16 units: that of a long name read from a disc.
constexpr size_t JOLIET_NAME_UNITS_MAX = IMPORTED_NAME_MAX;

struct IsoNameOptions {
  bool strict_iso;
  bool dos_comp;
  // The long names go into Rock Ridge entries: ISO identifiers leave room for them, and a
  // long name that does not fit the Joliet rules gets a shortened Joliet identifier, unique
  // in its folder (see joliet_identifier).
  bool rock = false;
};

// The ISO identifier of `node` from its long name. Never empty, never 0x00 or 0x01, at
// most ISO_NAME_BYTES_MAX bytes.
std::string derive_iso_name(const ImageNode& node, IsoNameOptions options);

// -1 when a sorts first, 0 when they are equal (a clash), +1 when a sorts after b.
int compare_iso_names(const char* a, const char* b);

// `name` with the counter `number` written into it, for the next try after a clash: over
// the last characters of the base (the part before the first '.'), or in place of a base
// shorter than the counter.
std::string number_iso_name(const std::string& name, uint64_t number);

// Names every entry below `root_folder` and links each folder's children in ISO order.
// 0, or 15 when a file's ISO path would be longer than 255 characters (the walk stops).
// Identifier storage lives until release_iso_names.
int32_t assign_iso_names(ImageNode* root_folder, IsoNameOptions options);

// Gives `node` the identifier `name` (cut to the byte limit of the naming under way), in the
// storage of the identifiers assigned: for entries a layout makes or renames after naming.
void store_iso_name(ImageNode& node, const std::string& name);

// Frees the storage of the identifiers assigned. The entries are not visited: their
// iso_name is not to be read again until an assign_iso_names has named them anew.
void release_iso_names();

// The Joliet identifier of `node`: its long name as UTF-16 units in big-endian byte order,
// at most JOLIET_NAME_UNITS_MAX of them. Long names are console text, unique in their folder
// and no longer than that, so siblings never share a Joliet identifier. A long name that
// the Joliet rules do not take (with the `rock` option of the last assign_iso_names: more
// than LONG_NAME_MAX units, or a character Joliet forbids) has the identifier that call
// made instead: forbidden characters as '_', cut to LONG_NAME_MAX units keeping its
// extension, with "~N" added where that would be taken in its folder.
std::string joliet_identifier(const ImageNode& node);
// The same into `bytes`, reusing its storage.
void joliet_identifier_into(const ImageNode& node, std::string& bytes);

// Bytes of the Joliet identifier (2 per UTF-16 unit of the long name, as bounded above).
uint32_t joliet_identifier_bytes(const ImageNode& node);

}  // namespace ortolan

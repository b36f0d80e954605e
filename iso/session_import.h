// Reading the last session of a disc back into the image tree: its volume descriptors, then
// its directory records, folder by folder. Files come in marked on_disc, with the extents
// and lengths the disc records, so that the next session refers to them where they lie.
//
// A disc's records are outside input. What does not add up is left out, each entry on its
// own and named with the reason (disc_import.left_out), and the rest of the disc still comes in:
// a record that crosses its sector's end or is shorter than its fixed fields ends its
// sector; one whose identifier runs past its end, an odd Joliet identifier, a name holding
// '/', '\', NUL or that reads "." or "..", a name the tree refuses, a file in several
// extents whose last part is missing, and an extent or length beyond the session's last
// block are dropped; a folder whose extent was imported already (a loop back to itself or
// an ancestor, or a second record for one area) or that lies deeper than IMPORT_DEPTH_MAX
// is dropped with everything below it. Joliet names longer than a long name may be (up to
// IMPORTED_NAME_MAX units) are kept as they are; a file recorded in several extents comes in
// whole, its parts kept as a chain for the next session's records.
//
// A session whose primary hierarchy carries Rock Ridge entries (its root's "." record opens
// with SP) is read from that hierarchy with them: names (NM, in pieces), symbolic links
// (SL, kept as links), access bits and owners (PX), the last write (TF), folders relocated
// for depth (read where their CL record stands; the RE record is passed over). Else from
// Joliet, else from the ISO 9660 names. Entries whose Rock Ridge entries do not add up (an
// entry or a link component running past its area, a continuation area outside the session
// or its block, more than 16 continuation areas for one record, a name over 255 bytes) are
// left out and named; a continuation area is never followed out of the session, and the
// number followed is bounded, so that a loop of them ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iso/sector_source.h"
#include "iso/whole_session.h"

namespace ortolan {

// Deepest folder level imported, the root being level 1: a path of this many components
// is longer than the 255 characters an ISO path may hold.
constexpr int IMPORT_DEPTH_MAX = 128;

// Most entries left out that disc_import.left_out names; the rest are only counted.
constexpr size_t IMPORT_LEFT_OUT_NAMED = 1000;

// What the last import found beside the entries it brought in.
struct DiscImport {
  // The session it continued; read by the new-layout dialog for its note.
  SessionChoice choice;
  // The entries of the disc it left out, one line each: the path (or where the record
  // lies, when it has no usable name) and the reason. And how many there were.
  std::vector<std::string> left_out;
  uint32_t left_out_count = 0;
};
extern DiscImport disc_import;

// Reads the last session of the disc `source` reads that holds a whole volume
// (whole_session.h; the choice is left in disc_import.choice) into image_tree.current_dir, which must be
// the root of a fresh tree; when none does, it stays empty. 0; 4 memory running out anywhere
// in the import; 123 the drive is in use by another program; 133 its disc is
// write-protected (files that cannot be opened); 11 a descriptor or directory sector could
// not be read, or the root folder lies beyond the session (a detail says so); 12 the table
// of contents could not be read; 13 no ISO 9660 volume (a sector of the descriptor set is
// no descriptor, or the set names no root). What was imported before a failure stays.
// Also left in last_status. A recorder's disc is read through drive_sectors.h.
int32_t import_session(SectorSource& source);

}  // namespace ortolan

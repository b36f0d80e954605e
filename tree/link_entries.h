// The Rock Ridge entries (SL) that record a symbolic link's target in an image: their size,
// which bounds the links the layout can take, and their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ortolan {

// Most bytes the SL entries of one link may take: with the name and the other entries of
// its record they must fit one continuation block.
constexpr size_t LINK_ENTRIES_MAX = 1536;

// Bytes of the SL entries recording `target`; with `out`, writes them there. A target is
// cut into its components at '/': a leading '/' is the root, "." and ".." the folder and
// its parent, empty components are passed over; a component too long for one entry goes on
// in the next (CONTINUE flags).
size_t link_entries(std::string_view target, uint8_t* out);

}  // namespace ortolan

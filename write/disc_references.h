// Whether the layout continues a disc: it holds files that lie in a disc's earlier session,
// which the next session refers to where they are.
#pragma once

namespace ortolan {

// True when a file of the layout is recorded on a disc (imported from its last session).
// Erasing that disc, or writing the layout onto another one, would leave its records
// pointing at data that is not there. Host thread only.
bool layout_refers_to_disc();

}  // namespace ortolan

#include "iso/new_layout.h"

namespace ortolan {

void start_new_layout() {
  // A new layout arrives with reading a disc's last session; until then it does nothing.
}

}  // namespace ortolan

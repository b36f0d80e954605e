#include "write/write_operation.h"

namespace ortolan {

void write_operation() {
  // Writing arrives with the image writer; until then the command does nothing.
}

}  // namespace ortolan

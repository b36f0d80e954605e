#include "recorder/erase.h"

namespace ortolan {

void erase_dialog() {
  // Erasing arrives with the recorder's write engine; until then it does nothing.
}

}  // namespace ortolan

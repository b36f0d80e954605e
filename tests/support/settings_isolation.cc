// Settings isolation where the plug-in keeps its settings in files: the session's fresh
// settings folder (XDG_CONFIG_HOME) holds them, so nothing else is left to remove.
#include "tests/support/plugin_session.h"

namespace test_support {

void forget_plugin_settings() {}

}  // namespace test_support

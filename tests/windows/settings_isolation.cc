// Settings isolation on Windows: the plug-in keeps its settings in the registry of the
// current user, which every test of a wine prefix shares, so a session starts and ends
// without them.
#include "tests/support/plugin_session.h"

// After the host's headers: windows.h defines some of their names as macros.
#include <windows.h>

namespace test_support {

void forget_plugin_settings() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Ortolan Plugin"); }

}  // namespace test_support

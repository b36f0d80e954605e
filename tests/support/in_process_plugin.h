// The entry points of the plug-in library linked into a test program, for the host to
// attach in-process. Include only in tests that link the plug-in library.
#pragma once

#include "host/core/plugin_host.h"
#include "shell/entry_points.h"

namespace test_support {

inline host::EntryPoints in_process_entry_points() {
  host::EntryPoints entry_points;
#define X(name) entry_points.name = &::name;
  PLUGIN_ENTRY_POINT_NAMES
#undef X
  return entry_points;
}

}  // namespace test_support

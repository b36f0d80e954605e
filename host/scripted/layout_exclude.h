// Leaving out of a layout what --exclude names, among the entries it holds already (those
// read from a disc's last session when a layout continues it), as a user does in the panel
// with the delete key: each folder listed and entered through the panel, the entries a glob
// matches deleted there with DeleteFiles.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "host/core/plugin_host.h"
#include "host/scripted/exclude_patterns.h"

namespace host {

// Deletes from the plug-in's panel `panel`, from the folder it shows down, every entry
// `excludes` matches by its name or by its path below that folder (a folder with all it
// holds). The panel shows the same folder again afterwards. Returns the entries deleted;
// what could not be listed, entered or deleted is passed to `error`, one line each.
size_t exclude_from_layout(PluginHost& host, PanelHandle panel, const ExcludePatterns& excludes,
                           const std::function<void(const std::string&)>& error);

}  // namespace host

// The plug-in's name: the title of its boxes, its entry in the disk menu.
#pragma once

namespace ortolan {

constexpr const char* PLUGIN_NAME = "Ortolan";

}  // namespace ortolan

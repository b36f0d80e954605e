// Finding a plug-in's language and help files in the folder of its module. A folder may
// hold one file per language; the English one is taken, else the first by name. Every
// file of the kind must read cleanly: a broken one is reported rather than skipped, so
// that a typo in a translation never goes unnoticed.
#pragma once

#include <string>

#include "host/core/help_file.h"
#include "host/core/language_file.h"

namespace host {

// Loads the language file (*.lng) for the module in `dir` into *file. Returns false with a
// reason in *error when there is none or one of them is broken.
bool load_plugin_language(const std::string& dir, LanguageFile* file, std::string* error);

// Loads the help file (*.hlf) in `dir` into *file; *found tells whether there was one (a
// plug-in without help is allowed). Returns false with a reason in *error when one of them
// is broken.
bool load_plugin_help(const std::string& dir, HelpFile* file, bool* found, std::string* error);

// The folder that holds `path`, made absolute against the current folder.
std::string folder_of(const std::string& path);

}  // namespace host

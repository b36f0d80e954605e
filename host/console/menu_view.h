// A menu box: a titled list of lines, one chosen with the arrows and Enter (or its number
// key 1..9), Esc for none.
#pragma once

#include <string>
#include <vector>

namespace host::console {

// Returns the index of the line chosen, or -1 for Esc (or no lines).
int run_menu(const std::string& title, const std::vector<std::string>& lines);

}  // namespace host::console

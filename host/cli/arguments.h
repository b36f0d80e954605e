// What the commands' argument parsers share: which arguments are operands, how an option
// takes its value, and the options of copying into the layout that ls and image (and
// through image, burn) all take.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/scripted/prompt_policy.h"

namespace host {

// Whether `arg` is an operand rather than an option: every argument once "--" was seen
// (`options_done`), an empty one, a lone "-" (standard input or output) and any other that
// does not start with '-'.
inline bool is_operand(const std::string& arg, bool options_done) {
  return options_done || arg.empty() || arg[0] != '-' || arg == "-";
}

// An option's value: from "--name=VALUE", or from the next argument after "--name"
// (moving *i on to it). Returns 0 when `args[*i]` is not this option, 1 when the value was
// taken, -1 when the value is missing.
int option_value(const std::vector<std::string>& args, size_t* i, const std::string& name,
                 std::string* value);

// Reads `args[*i]` when it is --on-clash POLICY (into *on_clash) or --exclude GLOB (onto
// *excludes), each also as --name=VALUE. Returns 1 when it was, 0 when it is another
// argument, -1 for a missing, empty or unknown value (the problem in *error).
int parse_copy_option(const std::vector<std::string>& args, size_t* i, ClashPolicy* on_clash,
                      std::vector<std::string>* excludes, std::string* error);

}  // namespace host

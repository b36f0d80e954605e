#include "host/cli/arguments.h"

#include "host/core/terminal_text.h"

namespace host {

int option_value(const std::vector<std::string>& args, size_t* i, const std::string& name,
                 std::string* value) {
  const std::string& arg = args[*i];
  if (arg == name) {
    if (*i + 1 >= args.size()) return -1;
    *value = args[++*i];
    return 1;
  }
  if (name.size() > 2 && arg.rfind(name + "=", 0) == 0) {
    *value = arg.substr(name.size() + 1);
    return 1;
  }
  return 0;
}

int parse_copy_option(const std::vector<std::string>& args, size_t* i, ClashPolicy* on_clash,
                      std::vector<std::string>* excludes, std::string* error) {
  std::string value;
  int got = option_value(args, i, "--exclude", &value);
  if (got != 0) {
    if (got < 0 || value.empty()) {
      *error = "--exclude needs GLOB, the names or paths to leave out";
      return -1;
    }
    excludes->push_back(value);
    return 1;
  }
  got = option_value(args, i, "--on-clash", &value);
  if (got != 0) {
    if (got < 0) {
      *error = "--on-clash needs a policy: ask, skip, overwrite or rename";
      return -1;
    }
    if (!parse_clash_policy(value, on_clash)) {
      *error = "--on-clash takes ask, skip, overwrite or rename, not \"" + printable(value) + "\"";
      return -1;
    }
    return 1;
  }
  return 0;
}

}  // namespace host

#include "host/scripted/exclude_patterns.h"

#include <string_view>

namespace host {
namespace {

// Whether the bracket expression at the start of `glob` (just past its "[") takes `c`.
// *length receives the expression's length past the "["; 0 when it has no closing "]",
// and the "[" is then an ordinary character.
bool bracket_takes(std::string_view glob, char c, size_t* length) {
  size_t i = 0;
  const bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
  if (negated) ++i;
  bool taken = false;
  bool first = true;
  while (i < glob.size() && (glob[i] != ']' || first)) {
    first = false;
    char low = glob[i];
    if (low == '\\' && i + 1 < glob.size()) low = glob[++i];
    ++i;
    char high = low;
    if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
      high = glob[i + 1];
      if (high == '\\' && i + 2 < glob.size()) high = glob[++i + 1];
      i += 2;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (static_cast<unsigned char>(low) <= byte && byte <= static_cast<unsigned char>(high)) {
      taken = true;
    }
  }
  if (i >= glob.size()) {
    *length = 0;
    return false;
  }
  *length = i + 1;
  return taken != negated;
}

// Shell-style matching: "*" any run of characters, "?" any one, "[...]" one of a set
// ("!" or "^" first for the others), "\\" takes the next character as it is. With
// `slash_is_special` none of them takes a "/", which only a "/" matches.
bool glob_matches(std::string_view glob, std::string_view text, bool slash_is_special) {
  size_t g = 0, t = 0;
  // Where the last "*" was, and how much of the text it takes so far: on a mismatch it
  // takes one character more.
  size_t star_glob = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    const char c = text[t];
    bool step = false;
    size_t glob_step = 1;
    if (g < glob.size()) {
      const char p = glob[g];
      if (p == '*') {
        star_glob = ++g;
        star_text = t;
        continue;
      }
      const bool wild_ok = !(slash_is_special && c == '/');
      if (p == '?') {
        step = wild_ok;
      } else if (p == '[') {
        size_t length = 0;
        const bool taken = bracket_takes(glob.substr(g + 1), c, &length);
        if (length == 0) {
          step = c == '[';
        } else {
          step = wild_ok && taken;
          glob_step = length + 1;
        }
      } else if (p == '\\' && g + 1 < glob.size()) {
        step = glob[g + 1] == c;
        glob_step = 2;
      } else {
        step = p == c;
      }
    }
    if (step) {
      g += glob_step;
      ++t;
      continue;
    }
    // Back to the last "*", which takes one character more; it cannot take a "/".
    if (star_glob == std::string_view::npos) return false;
    if (slash_is_special && text[star_text] == '/') return false;
    g = star_glob;
    t = ++star_text;
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

}  // namespace

ExcludePatterns::ExcludePatterns(const std::vector<std::string>& globs) {
  for (std::string glob : globs) {
    const bool folders_only = glob.size() > 1 && glob.back() == '/';
    while (glob.size() > 1 && glob.back() == '/') glob.pop_back();
    if (!glob.empty()) patterns_.push_back({glob, folders_only});
  }
}

bool ExcludePatterns::excludes(const std::string& name, const std::string& relative_path,
                               bool is_folder) const {
  for (const Pattern& pattern : patterns_) {
    if (pattern.folders_only && !is_folder) continue;
    if (glob_matches(pattern.glob, name, false)) return true;
    if (glob_matches(pattern.glob, relative_path, true)) return true;
  }
  return false;
}

}  // namespace host

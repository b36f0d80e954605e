// The questions the panel operations ask: a one-line input dialog, and the boxes for a name
// that is not allowed or already taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ortolan {

// Answers of the name boxes.
enum PromptAnswer : int {
  ANSWER_OTHER = -1,
  ANSWER_RENAME = 0,
  ANSWER_SKIP = 1,
  ANSWER_CANCEL = 2,
  ANSWER_OVERWRITE = 3,
  ANSWER_OVERWRITE_ALL = 4,
  ANSWER_SKIP_ALL = 5,
};

// Most characters input_dialog hands back.
constexpr size_t INPUT_TEXT_MAX = 255;

// A dialog with `title`, `prompt` and an edit field holding `initial`. Returns true and the
// edited text (its first INPUT_TEXT_MAX characters) in *output when confirmed; false
// (output untouched) otherwise.
bool input_dialog(const char* title, const char* prompt, const std::string& initial,
                  std::string* output, const char* help_topic);

// A name that is too long (8), not allowed (16) or taken (7): rename, skip or cancel.
// Esc cancels.
int name_prompt(const char* text, int32_t status);

// A name that is taken by a file being added: overwrite, overwrite all, rename, skip, skip
// all or cancel. Esc cancels.
int clash_prompt(const char* text);

}  // namespace ortolan

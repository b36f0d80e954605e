// What the boxes a plug-in shows after the write key say about the write's outcome. They
// are told apart by their message line (the first line under the title), compared with
// the plug-in's own texts from its language file, so that any language works.
#pragma once

#include <string>
#include <vector>

#include "host/core/front_end.h"
#include "host/core/language_file.h"

namespace host {

enum class WriteBoxKind {
  kFailure,        // the write failed: nothing was written
  kSourceChanged,  // written, but files changed while they were read
  kNote,           // something worth knowing (a label shortened, settings damaged, a
                   // session left open by an interrupted burn closed first)
  kImageLeftOut,   // written without the image file itself, which the layout held
  kDone,           // a disc was written (the plug-in's box after a recorder write)
  kQuestion,       // the disc check asks for another disc (check again, or give up)
  kVerifyFailed,   // written, but the read-back after the burn differs or failed
};

// The plug-in's texts the outcome boxes are recognised by.
struct WriteBoxTexts {
  std::string source_changed;    // message 102
  std::vector<std::string> notes;  // messages 103 to 105, 96, 97, 120, 121 and 130
  std::string too_deep;          // message 14: folders nested too deep for strict ISO names
  std::string done;              // message 0: a recorder write finished
  std::string disc_check;        // message 74: the title of the disc check's questions
  std::vector<std::string> verify_failed;  // messages 135 and 136: the read-back differs

  static WriteBoxTexts from_language(const LanguageFile& language);
};

// Whether `line` is the message `text`: the same text, or, for a text with a placeholder
// ("%s", "%u"), the same text up to it.
bool is_message_line(const std::string& line, const std::string& text);

// The kind of a box with buttons shown after the write key. A disc-check question is told
// by its title, the rest by their message line.
WriteBoxKind classify_write_box(const MessageBox& box, const WriteBoxTexts& texts);

// Whether `box` reports folders nested deeper than strict ISO names allow.
bool is_too_deep_box(const MessageBox& box, const WriteBoxTexts& texts);

}  // namespace host

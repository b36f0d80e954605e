/*
 * Sorts the boxes shown after the write key by comparing each box's first body line, or the title
 * for disc-check questions, with texts taken from the language file. The texts are gathered once
 * into a WriteBoxTexts and passed to both box checks. The tests run from specific to general, and
 * what matches none of them counts as a failed write.
 */
#include "host/scripted/write_outcome.h"

#include "host/scripted/plugin_dialogs.h"

namespace host {
namespace {

using namespace plugin_ui;

std::string message_line(const MessageBox& box) {
  const std::vector<std::string> body = box.body();
  return body.empty() ? std::string() : body.front();
}

}  // namespace

WriteBoxTexts WriteBoxTexts::from_language(const LanguageFile& language) {
  WriteBoxTexts texts;
  texts.source_changed = language.text(kSourceChangedMessage);
  for (int id = kFirstNoteMessage; id <= kLastNoteMessage; ++id) {
    // Ids are added in ascending order, so the front entry is the first note, which
    // classify_write_box singles out.
    texts.notes.push_back(language.text(id));
  }
  for (const int id : {kLeftOpenClosedMessage, kLeftOpenTestMessage}) {
    texts.notes.push_back(language.text(id));
  }
  for (const int id : kLaterNoteMessages) texts.notes.push_back(language.text(id));
  texts.too_deep = language.text(kTooDeepMessage);
  texts.done = language.text(kDoneMessage);
  texts.disc_check = language.text(kDiscCheckTitle);
  for (const int id : kVerifyFailedMessages) texts.verify_failed.push_back(language.text(id));
  return texts;
}

bool is_message_line(const std::string& line, const std::string& text) {
  if (text.empty()) return false;  // a message the language file lacks matches nothing
  if (line == text) return true;
  const size_t placeholder = text.find('%');
  // With the text "Label cut to %s", the line "Label cut to ABC" matches on "Label cut to ". A
  // text that starts with its placeholder has no prefix to compare and matches only when equal.
  return placeholder != std::string::npos && placeholder > 0 &&
         line.compare(0, placeholder, text, 0, placeholder) == 0;
}

WriteBoxKind classify_write_box(const MessageBox& box, const WriteBoxTexts& texts) {
  if (box.button_count > 1 && !box.lines.empty() && !texts.disc_check.empty() &&
      box.title() == texts.disc_check) {
    return WriteBoxKind::kQuestion;
  }
  const std::string line = message_line(box);
  // A box without body lines gives an empty line, which would otherwise equal a missing text.
  if (line == texts.done && !texts.done.empty()) return WriteBoxKind::kDone;
  if (is_message_line(line, texts.source_changed)) return WriteBoxKind::kSourceChanged;
  for (const std::string& verify : texts.verify_failed) {
    if (!verify.empty() && line == verify) return WriteBoxKind::kVerifyFailed;
  }
  // The first note: the image file being replaced was in the layout and was left out.
  if (!texts.notes.empty() && is_message_line(line, texts.notes.front())) {
    return WriteBoxKind::kImageLeftOut;
  }
  for (const std::string& note : texts.notes) {
    if (is_message_line(line, note)) return WriteBoxKind::kNote;
  }
  return WriteBoxKind::kFailure;
}

bool is_too_deep_box(const MessageBox& box, const WriteBoxTexts& texts) {
  return is_message_line(message_line(box), texts.too_deep);
}

}  // namespace host

#include "host/scripted/prompt_policy.h"

#include <cerrno>
#include <cstring>

#include "host/core/terminal_text.h"
#include "platform/terminal.h"

namespace host {
namespace {

// Renames tried for one item before it is skipped: a plug-in that refuses every new name
// must not keep the copy asking for ever.
constexpr int kMaxRenameAttempts = 9;
// Longest name a new name is cut to, and longest extension kept whole, in UTF-16 units
// (the units the layout counts a name's length in).
constexpr size_t kNameLimit = 64;
constexpr size_t kExtensionLimit = 16;

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = folded(c);
  return out;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// UTF-16 units of the UTF-8 character led by `lead`: two beyond U+FFFF (four-byte forms).
size_t units_of(char lead) { return (static_cast<unsigned char>(lead) & 0xF8) == 0xF0 ? 2 : 1; }

// UTF-16 units of UTF-8 text: what the layout counts a long name's length in.
size_t unit_count(const std::string& text) {
  size_t units = 0;
  for (char c : text) {
    if (!is_continuation_byte(c)) units += units_of(c);
  }
  return units;
}

// `text` cut to at most `limit` UTF-16 units, never inside a character.
std::string first_units(const std::string& text, size_t limit) {
  size_t units = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (is_continuation_byte(text[at])) continue;
    units += units_of(text[at]);
    if (units > limit) return text.substr(0, at);
  }
  return text;
}

int button_index(const MessageBox& box, const std::string& text) {
  const std::vector<std::string> buttons = box.buttons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == text) return static_cast<int>(i);
  }
  return -1;
}

// What a question is about: its last line, the name or path of the entry (cut at its start
// with "..." when it was too wide for the box).
std::string question_subject(const MessageBox& box) {
  const std::vector<std::string> body = box.body();
  return body.empty() ? std::string() : body.back();
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Whether two questions are about the same entry. The two questions about one file may
// show it differently: one its path, the other its bare name, either of them cut at its
// start to fit the box.
bool same_subject(std::string_view a, std::string_view b) {
  if (a == b) return true;
  constexpr std::string_view kCut = "...";
  const bool a_cut = a.substr(0, kCut.size()) == kCut;
  const bool b_cut = b.substr(0, kCut.size()) == kCut;
  const std::string_view a_rest = a_cut ? a.substr(kCut.size()) : a;
  const std::string_view b_rest = b_cut ? b.substr(kCut.size()) : b;
  if (a_rest.empty() || b_rest.empty()) return false;
  // A path and its last component.
  if (!b_cut && ends_with(a_rest, "/" + std::string(b_rest))) return true;
  if (!a_cut && ends_with(b_rest, "/" + std::string(a_rest))) return true;
  // The end that was kept of one is the end of the other.
  return (a_cut && ends_with(b_rest, a_rest)) || (b_cut && ends_with(a_rest, b_rest));
}

}  // namespace

bool parse_clash_policy(std::string_view text, ClashPolicy* policy) {
  static const struct {
    const char* name;
    ClashPolicy policy;
  } kPolicies[] = {{"skip", ClashPolicy::kSkip},
                   {"overwrite", ClashPolicy::kOverwrite},
                   {"rename", ClashPolicy::kRename},
                   {"ask", ClashPolicy::kAsk}};
  for (const auto& known : kPolicies) {
    if (text == known.name) {
      *policy = known.policy;
      return true;
    }
  }
  return false;
}

PromptTexts PromptTexts::from_language(const LanguageFile& language) {
  PromptTexts texts;
  texts.rename = language.text(80);
  texts.skip = language.text(81);
  texts.cancel = language.text(82);
  texts.new_name_prompt = language.text(83);
  texts.overwrite = language.text(84);
  texts.overwrite_all = language.text(85);
  texts.skip_all = language.text(140);
  return texts;
}

BoxKind classify_box(const MessageBox& box, const PromptTexts& texts) {
  const std::vector<std::string> buttons = box.buttons();
  // With "skip all", or without it as a plug-in before it asked.
  if (buttons == std::vector<std::string>{texts.overwrite, texts.overwrite_all, texts.rename,
                                          texts.skip, texts.skip_all, texts.cancel} ||
      buttons == std::vector<std::string>{texts.overwrite, texts.overwrite_all, texts.rename,
                                          texts.skip, texts.cancel}) {
    return BoxKind::kClash;
  }
  if (buttons == std::vector<std::string>{texts.rename, texts.skip, texts.cancel}) {
    return BoxKind::kName;
  }
  return BoxKind::kOther;
}

bool is_new_name_dialog(const DialogRequest& request, const PromptTexts& texts) {
  if (request.items == nullptr || request.item_count < 5) return false;
  const FarDialogItem* items = request.items;
  return items[1].Type == ITEM_TEXT && item_text(items[1]) == texts.new_name_prompt &&
         items[2].Type == ITEM_EDIT && items[4].Type == ITEM_BUTTON;
}

std::string derived_name(const std::string& old_name, int attempt, bool refused) {
  std::string name = old_name;
  if (refused) {
    for (char& c : name) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F || std::strchr("*/\\:;?\"<>|", c) != nullptr) c = '_';
    }
  }
  const size_t dot = name.rfind('.');
  std::string stem = name;
  std::string extension;
  if (dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  const std::string mark = "~" + std::to_string(attempt);
  const bool fits = unit_count(stem) + mark.size() + unit_count(extension) <= kNameLimit;
  // Whatever the question, the new name must fit: the stem makes room for the number, and
  // the extension stays whole unless it is too long to be one.
  if ((refused || !fits) && unit_count(extension) > kExtensionLimit) {
    stem = name;
    extension.clear();
  }
  const size_t room = kNameLimit - mark.size() - unit_count(extension);
  return first_units(stem, room) + mark + extension;
}

TerminalQuestion controlling_terminal_question() {
  if (!platform::terminal_available()) return nullptr;
  return platform::terminal_ask;
}

int ask_button(const MessageBox& box, const TerminalQuestion& ask) {
  const std::vector<std::string> buttons = box.buttons();
  std::string context = printable(box.title()) + "\n";
  for (const std::string& line : box.body()) context += "  " + printable(line) + "\n";
  std::string choices;
  for (size_t i = 0; i < buttons.size(); ++i) {
    choices += (i ? ", " : "") + std::to_string(i + 1) + " " + printable(buttons[i]);
  }
  std::string prompt = "Choose " + choices + ": ";
  for (;;) {
    const std::optional<std::string> line = ask(context, prompt);
    if (!line) return -1;
    const std::string typed = trimmed(*line);
    if (!typed.empty() && typed.find_first_not_of("0123456789") == std::string::npos) {
      const size_t number = typed.size() > 3 ? 0 : std::stoul(typed);
      if (number >= 1 && number <= buttons.size()) return static_cast<int>(number - 1);
    } else if (!typed.empty()) {
      int exact = -1;
      int starts = -1;
      int starting = 0;
      for (size_t i = 0; i < buttons.size(); ++i) {
        const std::string button = folded(buttons[i]);
        if (button == folded(typed)) exact = static_cast<int>(i);
        if (button.compare(0, typed.size(), folded(typed)) == 0) {
          starts = static_cast<int>(i);
          ++starting;
        }
      }
      if (exact >= 0) return exact;
      if (starting == 1) return starts;
    }
    prompt = "Type a number from 1 to " + std::to_string(buttons.size()) +
             " or the start of a button's text (" + choices + "): ";
  }
}

PromptAnswerer::PromptAnswerer(ClashPolicy policy, PromptTexts texts, std::ostream& notes,
                               TerminalQuestion ask)
    : policy_(policy), texts_(std::move(texts)), notes_(notes), ask_(std::move(ask)) {}

void PromptAnswerer::note(const std::string& text) { notes_ << "Note: " << text << '\n'; }

int PromptAnswerer::answer_box(const MessageBox& box) {
  const BoxKind kind = classify_box(box, texts_);
  if (kind != BoxKind::kOther) {
    // A question about the same entry right after a rename, of either kind: the new name
    // was refused as well (too long, not allowed or taken). Every rename of one entry
    // counts towards the limit, however the questions alternate.
    const std::string subject = question_subject(box);
    if (!(renaming_ && same_subject(subject, last_subject_))) attempt_ = 0;
    last_subject_ = subject;
    last_kind_ = kind;
  }

  int answer;
  if (policy_ == ClashPolicy::kAsk && ask_) {
    answer = ask_terminal(box);
  } else {
    if (policy_ == ClashPolicy::kAsk && kind != BoxKind::kOther) {
      note("no terminal to ask: skipped");
    }
    answer = policy_answer(box, kind);
  }

  renaming_ = kind != BoxKind::kOther && answer >= 0 && answer == button_index(box, texts_.rename);
  if (renaming_) ++attempt_;
  const bool left_out =
      answer < 0 || (kind != BoxKind::kOther && (answer == button_index(box, texts_.skip) ||
                                                 answer == button_index(box, texts_.cancel)));
  if (left_out) ++left_out_;
  return answer;
}

int PromptAnswerer::policy_answer(const MessageBox& box, BoxKind kind) {
  if (kind == BoxKind::kOther) {
    note("a box the copy does not expect; answered Esc");
    return -1;
  }
  const int skip = button_index(box, texts_.skip);
  switch (policy_) {
    case ClashPolicy::kOverwrite: {
      const int overwrite = button_index(box, texts_.overwrite);
      return kind == BoxKind::kClash ? overwrite : skip;
    }
    case ClashPolicy::kRename:
      if (attempt_ >= kMaxRenameAttempts) {
        note("no new name was taken after " + std::to_string(kMaxRenameAttempts) +
             " tries: skipped");
        return skip;
      }
      return button_index(box, texts_.rename);
    case ClashPolicy::kSkip:
    case ClashPolicy::kAsk:
      break;
  }
  return skip;
}

int PromptAnswerer::ask_terminal(const MessageBox& box) { return ask_button(box, ask_); }

std::optional<std::string> PromptAnswerer::ask_new_name(const std::string& old_name,
                                                        const std::string& proposal) {
  const std::optional<std::string> line =
      ask_(texts_.new_name_prompt + " " + printable(old_name) + "\n",
           "New name [" + printable(proposal) + "]: ");
  if (!line) return std::nullopt;
  return line->empty() ? proposal : *line;
}

std::optional<int> PromptAnswerer::answer_dialog(const DialogRequest& request) {
  if (!is_new_name_dialog(request, texts_)) {
    note("a dialog the copy does not expect; answered Esc");
    return std::nullopt;
  }
  FarDialogItem& field = request.items[2];
  const std::string old_name = item_text(field);
  const std::string proposal =
      derived_name(old_name, attempt_ > 0 ? attempt_ : 1, last_kind_ == BoxKind::kName);
  std::string name = proposal;
  if (policy_ == ClashPolicy::kAsk && ask_) {
    std::optional<std::string> typed = ask_new_name(old_name, proposal);
    if (!typed) return std::nullopt;
    name = *typed;
  }
  if (name.size() >= sizeof field.Data) {
    note("the new name is longer than the dialog's field holds; answered Esc");
    return std::nullopt;
  }
  std::memcpy(field.Data, name.c_str(), name.size() + 1);
  return 4;
}

}  // namespace host

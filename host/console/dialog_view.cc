/*
 * Shows one plug-in dialog on the terminal and lets the person work it until a button, Enter or
 * Escape closes it. The dialog's items stay in the caller's array: check boxes and radio buttons
 * change there at once, while edit texts are held as code points in a parallel list and written
 * back as UTF-8 on closing. Each turn of the loop redraws everything, reads a key, and then moves
 * the focus, changes the focused item or finishes. The result is the index of the item that closed
 * the dialog, or -1.
 */
#include "host/console/dialog_view.h"

#include <curses.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/console/keys.h"
#include "host/console/screen.h"
#include "platform/codepage.h"

namespace host::console {
namespace {

// The types step() can stop on; texts, boxes and any other type are passed over.
bool focusable(const FarDialogItem& item) {
  return item.Type == ITEM_EDIT || item.Type == ITEM_FIXED_EDIT || item.Type == ITEM_BUTTON ||
         item.Type == ITEM_CHECK_BOX || item.Type == ITEM_RADIO_BUTTON;
}

// The types whose text lives in an EditState while the dialog is open, so their Data is out of
// date until finish().
bool is_edit(const FarDialogItem& item) {
  return item.Type == ITEM_EDIT || item.Type == ITEM_FIXED_EDIT;
}

// An edit field's text as code points, and back.
std::u32string to_points(const std::string& text) {
  std::u32string points;
  size_t at = 0;
  while (at < text.size()) {
    size_t length = 0;
    points += platform::utf8_decode(std::string_view(text).substr(at), &length);
    // Moves on by at least one byte, so input that decodes to a length of zero cannot hold the
    // loop in place.
    at += std::max<size_t>(length, 1);
  }
  return points;
}

std::string to_utf8(const std::u32string& points) {
  std::string text;
  for (char32_t point : points) {
    if (point < 0x80) {
      text += static_cast<char>(point);
    } else if (point < 0x800) {
      text += static_cast<char>(0xC0 | (point >> 6));
      text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+2022 becomes E2 80 A2.
      text += static_cast<char>(0xE0 | (point >> 12));
      text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (point >> 18));
      text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return text;
}

// Positions count code points, not bytes or screen cells; cells_between() turns them into cells
// where a wide character matters.
struct EditState {
  std::u32string text;
  int cursor = 0;  // code points
  int scroll = 0;  // first code point shown
};

class DialogRun {
 public:
  DialogRun(const DialogRequest& request, const std::function<void(const std::string&)>& help)
      : request_(request), items_(request.items), count_(request.item_count), help_(help) {
    // One entry for every item, so an item's index serves both lists; entries of items that are
    // not edits stay unused.
    edits_.resize(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i) {
      FarDialogItem& item = items_[i];
      if (is_edit(item)) {
        // The length is bounded by the array, so text that fills Data without a terminator is not
        // read past its end.
        const size_t length = strnlen(item.Data, sizeof item.Data);
        edits_[static_cast<size_t>(i)].text = to_points(std::string(item.Data, length));
        // The cursor starts after the text, but within last_cursor(): a fixed field of 8 cells
        // holding 8 characters starts at 7.
        edits_[static_cast<size_t>(i)].cursor =
            std::min(static_cast<int>(edits_[static_cast<size_t>(i)].text.size()),
                     last_cursor(item));
      }
      // The first focusable item marked with Focus wins if several are marked.
      if (item.Focus && focusable(item) && focus_ < 0) focus_ = i;
    }
    // From -1 the search starts at item 0. With nothing focusable focus_ stays -1, which the code
    // using it has to allow for.
    if (focus_ < 0) focus_ = step(-1, 1);
  }

  int run() {
    for (;;) {
      draw();
      const Key key = read_key();
      if (key.is(27) || key.is_special(KEY_EXIT)) return finish(-1);
      if (key.is_special(KEY_RESIZE)) {
        // The panels behind the dialog are repainted for the new size; the dialog itself follows
        // at the top of the loop.
        redraw_background();
        continue;
      }
      // Keys typed blind on a screen too small to show the dialog are not taken.
      if (screen_too_small()) continue;
      if (key.is_special(KEY_F(1))) {
        help_(request_.help_topic);
        continue;
      }
      if (key.is('\t') || key.is_special(KEY_DOWN)) {
        focus_ = step(focus_, 1);
        continue;
      }
      if (key.is_special(KEY_BTAB) || key.is_special(KEY_UP)) {
        focus_ = step(focus_, -1);
        continue;
      }
      if (key.is('\r') || key.is('\n') || key.is_special(KEY_ENTER)) {
        // Enter presses the focused button first, then the first default button. With neither, the
        // dialog closes with the focused item's index, which may be an edit's.
        if (focus_ >= 0 && items_[focus_].Type == ITEM_BUTTON) return finish(focus_);
        for (int i = 0; i < count_; ++i) {
          if (items_[i].DefaultButton) return finish(i);
        }
        return finish(focus_);
      }
      if (key.alt && !key.special) {
        // Alt with a character is used up here whether or not it matches a label, so it is never
        // typed into an edit.
        const int closed = hot_key(key.code);
        if (closed >= 0) return finish(closed);
        continue;
      }
      // Without a focused item there is nothing for the remaining keys to act on, and indexing
      // with -1 must not happen.
      if (focus_ < 0) continue;
      FarDialogItem& item = items_[focus_];
      if (is_edit(item)) {
        edit_key(item, edits_[static_cast<size_t>(focus_)], key);
      } else if (key.is(' ')) {
        if (item.Type == ITEM_BUTTON) return finish(focus_);
        if (item.Type == ITEM_CHECK_BOX) item.Selected = item.Selected ? 0 : 1;
        if (item.Type == ITEM_RADIO_BUTTON) select_radio(focus_);
      } else if (key.is_special(KEY_RIGHT)) {
        focus_ = step(focus_, 1);
      } else if (key.is_special(KEY_LEFT)) {
        focus_ = step(focus_, -1);
      }
    }
  }

 private:
  // The next focusable item after `from` in direction `direction`, wrapping; `from` when
  // there is none other.
  int step(int from, int direction) const {
    for (int n = 1; n <= count_; ++n) {
      // The remainder of a negative number is negative in C++, hence the added count: with 5
      // items, going back from 0 gives (-1 % 5 + 5) % 5 = 4. The last round comes back to `from`
      // itself.
      const int i = ((from + direction * n) % count_ + count_) % count_;
      if (focusable(items_[i])) return i;
    }
    return from;
  }

  // Alt with the letter marked in a label: focuses its item (a text's: the next item),
  // toggles a check box, picks a radio button. Returns the index of a button it presses,
  // else -1.
  int hot_key(int letter) {
    // The labels are compared byte by byte, so letters outside ASCII are not matched.
    if (letter > 127) return -1;
    for (int i = 0; i < count_; ++i) {
      int hot = -1;
      const std::string text = label_text(std::string(items_[i].Data, strnlen(items_[i].Data, sizeof items_[i].Data)), &hot);
      // Setting bit 0x20 folds ASCII case: 'C' (0x43) and 'c' (0x63) both become 0x63.
      if (hot < 0 || static_cast<size_t>(hot) >= text.size() ||
          (text[static_cast<size_t>(hot)] | 0x20) != (letter | 0x20)) {
        continue;
      }
      FarDialogItem& item = items_[i];
      if (item.Type == ITEM_TEXT) {
        // A text cannot take the focus itself; its letter stands for the field that follows it.
        focus_ = step(i, 1);
      } else if (focusable(item)) {
        focus_ = i;
        if (item.Type == ITEM_BUTTON) return i;
        if (item.Type == ITEM_CHECK_BOX) item.Selected = item.Selected ? 0 : 1;
        if (item.Type == ITEM_RADIO_BUTTON) select_radio(i);
      }
      // The first item with the letter settles the matter, even if it is of a type that does
      // nothing; later items with the same letter are not reached.
      return -1;
    }
    return -1;
  }

  void select_radio(int index) {
    // A group begins at a radio button with the group flag, or at the first of an unbroken run.
    // With radio buttons 3 to 6 and the flag on 3 and 5, picking 4 goes back to 3, sets 3 off and
    // 4 on, and stops at 5.
    int first = index;
    while (first > 0 && !(items_[first].Flags & ITEM_FLAG_GROUP) &&
           items_[first - 1].Type == ITEM_RADIO_BUTTON) {
      --first;
    }
    for (int i = first; i < count_ && items_[i].Type == ITEM_RADIO_BUTTON; ++i) {
      if (i > first && (items_[i].Flags & ITEM_FLAG_GROUP)) break;
      items_[i].Selected = i == index ? 1 : 0;
    }
  }

  // Cells the characters [from, to) of an edit's text take.
  static int cells_between(const EditState& edit, int from, int to) {
    int cells = 0;
    for (int i = from; i < to && i < static_cast<int>(edit.text.size()); ++i) {
      cells += char_cells(edit.text[static_cast<size_t>(i)]);
    }
    return cells;
  }

  // Both columns belong to the field, so 10 to 17 is 8 cells. The minimum of 1 keeps last_cursor()
  // from going negative.
  int field_width(const FarDialogItem& item) const { return std::max(1, item.X2 - item.X1 + 1); }

  // The furthest the cursor goes: past the end of a free edit's text; onto the last cell of
  // a fixed-width field, where a typed character overwrites (past it, the field would
  // scroll its text out of sight).
  int last_cursor(const FarDialogItem& item) const {
    // A code point takes at most 4 bytes in UTF-8, so a quarter of the data size, less one, leaves
    // room for the terminator whatever is typed.
    return item.Type == ITEM_FIXED_EDIT ? field_width(item) - 1 : DIALOG_DATA_SIZE / 4 - 1;
  }

  // For a fixed-width field, Selected tells whether the mask applies; null means that any
  // character is taken.
  const char* mask_of(const FarDialogItem& item) const {
    return item.Type == ITEM_FIXED_EDIT && item.Selected != 0 ? item.Mask : nullptr;
  }

  // Applies one key to the field. `limit` bounds how many characters it holds and `furthest` where
  // the cursor may stand: a fixed field of 8 holds 8 characters, but its cursor stops at 7.
  void edit_key(const FarDialogItem& item, EditState& edit, const Key& key) {
    const int length = static_cast<int>(edit.text.size());
    const bool fixed = item.Type == ITEM_FIXED_EDIT;
    const int limit = fixed ? field_width(item) : DIALOG_DATA_SIZE / 4 - 1;
    const int furthest = last_cursor(item);
    if (key.is_special(KEY_LEFT)) edit.cursor = std::max(0, edit.cursor - 1);
    else if (key.is_special(KEY_RIGHT)) edit.cursor = std::min({length, edit.cursor + 1, furthest});
    else if (key.is_special(KEY_HOME)) edit.cursor = 0;
    else if (key.is_special(KEY_END)) edit.cursor = std::min(length, furthest);
    else if (key.is_special(KEY_DC)) {
      if (edit.cursor < length) edit.text.erase(static_cast<size_t>(edit.cursor), 1);
    } else if (key.is(127) || key.is(8) || key.is_special(KEY_BACKSPACE)) {
      if (edit.cursor > 0) edit.text.erase(static_cast<size_t>(--edit.cursor), 1);
    } else if (key.is(ctrl('Y'))) {
      edit.text.clear();
      edit.cursor = 0;
    } else if (!key.special && !key.alt && key.code >= ' ' && key.code != 127) {
      const char* mask = mask_of(item);
      if (mask != nullptr) {
        const size_t at = static_cast<size_t>(edit.cursor);
        // Positions past the mask take no input. A '9' in the mask admits digits; its other
        // characters put no restriction on what is typed.
        if (at >= strlen(mask)) return;
        if (mask[at] == '9' && (key.code < '0' || key.code > '9')) return;
      }
      const char32_t typed = static_cast<char32_t>(key.code);
      if (fixed && edit.cursor < length) {
        edit.text[static_cast<size_t>(edit.cursor)] = typed;  // a fixed field overwrites
      } else {
        // Reached when adding a character: a full free edit refuses it, whereas overwriting in a
        // fixed field is not held up by the length.
        if (length >= limit) return;
        edit.text.insert(static_cast<size_t>(edit.cursor), 1, typed);
      }
      // In a fixed field of 8, the eighth character leaves the cursor at 7, so a ninth replaces
      // it.
      edit.cursor = std::min(edit.cursor + 1, furthest);
    }
  }

  void draw() {
    if (screen_too_small()) {
      curs_set(0);
      draw_too_small();
      return;
    }
    // A negative x1 or y1 asks for centring, and x2 or y2 is then the size instead of the far
    // corner: x2 = 60 on 80 columns starts at column 10. Otherwise both corners are included in
    // the size.
    const int width = request_.x1 < 0 ? request_.x2 : request_.x2 - request_.x1 + 1;
    const int height = request_.y1 < 0 ? request_.y2 : request_.y2 - request_.y1 + 1;
    const int x0 = request_.x1 < 0 ? std::max(0, (screen_width() - width) / 2) : request_.x1;
    const int y0 = request_.y1 < 0 ? std::max(0, (screen_height() - height) / 2) : request_.y1;
    const attr_t colour = attribute(COLOUR_DIALOG);
    const attr_t focused = attribute(COLOUR_DIALOG_FOCUS);
    fill(y0, x0, height, width, colour);
    // The box a separator runs across: the first double box.
    const FarDialogItem* frame = nullptr;
    for (int i = 0; i < count_; ++i) {
      if (items_[i].Type == ITEM_DOUBLE_BOX) {
        frame = &items_[i];
        break;
      }
    }
    int cursor_y = -1, cursor_x = -1;
    for (int i = 0; i < count_; ++i) {
      const FarDialogItem& item = items_[i];
      const int x = x0 + item.X1;
      const int y = y0 + item.Y1;
      const attr_t look = i == focus_ ? focused : colour;
      int hot = -1;
      const std::string label = label_text(std::string(item.Data, strnlen(item.Data, sizeof item.Data)), &hot);
      switch (item.Type) {
        case ITEM_SINGLE_BOX:
        case ITEM_DOUBLE_BOX: {
          const int w = item.X2 - item.X1 + 1;
          draw_frame(y, x, item.Y2 - item.Y1 + 1, w, item.Type == ITEM_DOUBLE_BOX, colour);
          if (!label.empty()) {
            // The label gets the width less both corners and a blank on each side: in a box of 20
            // it may take 16 cells, and the title 18.
            const std::string title = " " + fit_text(label, w - 4) + " ";
            const int tx = (item.Flags & ITEM_FLAG_LEFT_TITLE) ? x + 1
                                                              : x + (w - text_cells(title)) / 2;
            put_text(y, tx, title, text_cells(title), colour);
          }
          break;
        }
        case ITEM_TEXT:
          if (item.Flags & ITEM_FLAG_SEPARATOR) {
            // Inside a double box the line spans the whole frame, whatever the item's own columns;
            // without one it keeps to the item's.
            if (frame != nullptr) {
              draw_separator(y, x0 + frame->X1, frame->X2 - frame->X1 + 1, true, true, colour);
            } else {
              draw_separator(y, x, item.X2 - item.X1 + 1, false, false, colour);
            }
            if (!label.empty()) {
              const std::string title = " " + label + " ";
              put_text(y, x0 + (width - text_cells(title)) / 2, title, text_cells(title), colour);
            }
          } else {
            // A negative X1 centres the text in the dialog. The width given below stops it short
            // of the dialog's last column.
            const int tx = item.X1 < 0 ? x0 + (width - text_cells(label)) / 2 : x;
            put_text(y, tx, label, std::min(text_cells(label), x0 + width - 1 - tx), colour);
          }
          break;
        case ITEM_CHECK_BOX: {
          const std::string shown = std::string(item.Selected ? "[x] " : "[ ] ") + label;
          put_text(y, x, shown, text_cells(shown), look);
          break;
        }
        case ITEM_RADIO_BUTTON: {
          const std::string shown = std::string(item.Selected ? "(\u2022) " : "( ) ") + label;
          put_text(y, x, shown, text_cells(shown), look);
          break;
        }
        case ITEM_BUTTON: {
          const std::string shown =
              item.DefaultButton ? "{ " + label + " }" : "[ " + label + " ]";
          put_text(y, x, shown, text_cells(shown), look);
          break;
        }
        case ITEM_EDIT:
        case ITEM_FIXED_EDIT: {
          EditState& edit = edits_[static_cast<size_t>(i)];
          const int w = field_width(item);
          // Scrolled so that the cursor's cell is inside the field; wide characters
          // take two cells.
          if (edit.cursor < edit.scroll) edit.scroll = edit.cursor;
          // In a field of 8, a cursor after 8 narrow characters would stand on a ninth cell, so
          // scroll goes to 1 and the cursor shows in the last cell.
          while (edit.scroll < edit.cursor && cells_between(edit, edit.scroll, edit.cursor) >= w) {
            ++edit.scroll;
          }
          // substr() throws for a start past the end, so the start is capped at the text's length.
          const std::u32string shown =
              edit.text.substr(std::min(static_cast<size_t>(edit.scroll), edit.text.size()));
          put_text(y, x, to_utf8(shown), w, attribute(COLOUR_DIALOG_EDIT));
          if (i == focus_) {
            cursor_y = y;
            cursor_x = x + std::min(cells_between(edit, edit.scroll, edit.cursor), w - 1);
          }
          break;
        }
        default:
          break;
      }
    }
    // The cursor is placed after all items are drawn, since drawing moves it. It shows only when
    // an edit has the focus.
    if (cursor_y >= 0) {
      move(cursor_y, cursor_x);
      curs_set(1);
    } else {
      curs_set(0);
    }
    refresh();
  }

  // Writes the edit texts back into the records (never past Data) and closes.
  int finish(int result) {
    // Runs for -1 as well, so the edited texts and the focus reach the caller's records after
    // Escape too.
    curs_set(0);
    for (int i = 0; i < count_; ++i) {
      if (!is_edit(items_[i])) continue;
      std::string text = to_utf8(edits_[static_cast<size_t>(i)].text);
      // One byte is kept for the terminator. If the first byte left out continues a character, the
      // cut moves back to that character's start, so a character that fits only in part is dropped
      // whole.
      size_t keep = std::min(text.size(), sizeof items_[i].Data - 1);
      // Never end inside a character.
      while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
      std::memcpy(items_[i].Data, text.data(), keep);
      items_[i].Data[keep] = '\0';
    }
    // Exactly the focused item ends up marked, so a dialog run again on the same records opens on
    // it.
    for (int i = 0; i < count_; ++i) items_[i].Focus = i == focus_ ? 1 : 0;
    return result;
  }

  // The request, its items and the help callback belong to the caller and must outlive this
  // object, which holds references and a pointer to them.
  const DialogRequest& request_;
  FarDialogItem* items_;
  int count_;
  const std::function<void(const std::string&)>& help_;
  std::vector<EditState> edits_;
  int focus_ = -1;
};

}  // namespace

int run_dialog(const DialogRequest& request, const std::function<void(const std::string&)>& help) {
  // Nothing to show gives the same answer as Escape, without drawing or waiting for a key.
  if (request.items == nullptr || request.item_count <= 0) return -1;
  DialogRun run(request, help);
  return run.run();
}

}  // namespace host::console

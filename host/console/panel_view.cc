#include "host/console/panel_view.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "host/console/screen.h"
#include "platform/codepage.h"

namespace host::console {
namespace {

constexpr int kSizeCells = 10;
constexpr int kDateCells = 8;

bool is_folder(const PluginPanelItem& item) {
  return (item.FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_selected(const PanelState& panel, int index) {
  return std::find(panel.selected.begin(), panel.selected.end(), index) != panel.selected.end();
}

// Seconds since 1970 of a host file time; false for 0 (no time).
bool unix_time(const FileTime& time, time_t* seconds) {
  const uint64_t ticks = (uint64_t{time.HighDateTime} << 32) | time.LowDateTime;
  if (ticks == 0) return false;
  constexpr uint64_t kTicksTo1970 = 116444736000000000ULL;
  if (ticks < kTicksTo1970) return false;
  *seconds = static_cast<time_t>((ticks - kTicksTo1970) / 10000000ULL);
  return true;
}

std::string right(const std::string& text, int cells) {
  const int length = text_cells(text);
  if (length >= cells) return cut_text(text, cells);
  return std::string(static_cast<size_t>(cells - length), ' ') + text;
}

// A name as it shows: a local name that is not UTF-8 as it is copied into the layout.
std::string shown_name(const PluginPanelItem& item) {
  return platform::oem_from_local_name(item_name(item));
}

}  // namespace

int panel_item_rows() { return std::max(1, screen_height() - 6); }

std::string size_column(const PluginPanelItem& item) {
  if (item_name(item) == "..") return "Up";
  if (is_folder(item)) return "Folder";
  const uint64_t size = (uint64_t{item.FindData.FileSizeHigh} << 32) | item.FindData.FileSizeLow;
  if (size < 10000000000ULL) return std::to_string(size);
  return std::to_string(size >> 20) + " M";
}

std::string date_column(const PluginPanelItem& item) {
  time_t seconds = 0;
  if (!unix_time(item.FindData.LastWriteTime, &seconds)) return "";
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", parts.tm_mday, parts.tm_mon + 1,
                parts.tm_year % 100);
  return text;
}

void draw_panel(const PanelState& panel, PanelView& view, int x, int width,
                const std::string& title, bool focused) {
  const int height = screen_height() - 1;  // the key bar below
  if (width < 12 || height < 6) return;
  const attr_t base = attribute(COLOUR_PANEL);
  fill(0, x, height, width, base);
  draw_frame(0, x, height, width, true, base);
  const int inner = width - 2;
  const int name_cells = std::max(1, inner - kSizeCells - kDateCells - 2);
  const int size_x = x + 1 + name_cells + 1;
  const int date_x = size_x + kSizeCells + 1;
  const int rows = panel_item_rows();
  // Column heads and dividers.
  put_text(1, x + 1, right("Name", (name_cells + 4) / 2) , name_cells, attribute(COLOUR_PANEL_MARKED));
  put_text(1, size_x, right("Size", (kSizeCells + 4) / 2), kSizeCells, attribute(COLOUR_PANEL_MARKED));
  put_text(1, date_x, right("Date", (kDateCells + 4) / 2), kDateCells, attribute(COLOUR_PANEL_MARKED));
  for (int row = 1; row < 2 + rows; ++row) {
    put_text(row, size_x - 1, "\u2502", 1, base);
    put_text(row, date_x - 1, "\u2502", 1, base);
  }
  const int count = static_cast<int>(panel.items.size());
  const int current = std::clamp(panel.current_item, 0, std::max(0, count - 1));
  if (current < view.top) view.top = current;
  if (current >= view.top + rows) view.top = current - rows + 1;
  view.top = std::clamp(view.top, 0, std::max(0, count - rows));
  for (int row = 0; row < rows; ++row) {
    const int index = view.top + row;
    if (index >= count) break;
    const PluginPanelItem& item = panel.items[static_cast<size_t>(index)];
    attr_t look = base;
    if (is_folder(item)) look = attribute(COLOUR_PANEL_FOLDER);
    if (item.FindData.FileAttributes & FILE_ATTRIBUTE_SYSTEM) look = attribute(COLOUR_PANEL_DIM);
    if (is_selected(panel, index)) look = attribute(COLOUR_PANEL_MARKED);
    if (focused && index == current) look = attribute(COLOUR_PANEL_CURSOR);
    const std::string mark = is_selected(panel, index) ? "\u221a" : " ";
    const int y = 2 + row;
    put_text(y, x + 1, mark + fit_text(shown_name(item), name_cells - 1), name_cells, look);
    put_text(y, size_x, right(size_column(item), kSizeCells), kSizeCells, look);
    put_text(y, date_x, date_column(item), kDateCells, look);
  }
  // Status line: the item under the cursor, or the selection's size.
  const int status_y = 2 + rows + 1;
  draw_separator(status_y - 1, x, width, true, true, base);
  std::string status;
  if (!panel.selected.empty()) {
    uint64_t bytes = 0;
    for (int index : panel.selected) {
      if (index < 0 || index >= count) continue;
      const auto& data = panel.items[static_cast<size_t>(index)].FindData;
      bytes += (uint64_t{data.FileSizeHigh} << 32) | data.FileSizeLow;
    }
    status = std::to_string(bytes) + " bytes in " + std::to_string(panel.selected.size()) +
             " selected";
  } else if (count > 0) {
    const PluginPanelItem& item = panel.items[static_cast<size_t>(current)];
    const std::string details = right(size_column(item), kSizeCells) + " " + date_column(item);
    status = fit_text(shown_name(item), std::max(1, inner - text_cells(details) - 1));
    status += std::string(static_cast<size_t>(std::max(0, inner - text_cells(status) -
                                                              text_cells(details))), ' ') +
              details;
  }
  put_text(status_y, x + 1, status, inner, base);
  // Title: the folder, cut from the left so that its end shows.
  std::string shown = platform::oem_from_local_name(title);
  const int room = width - 6;
  if (text_cells(shown) > room) shown = "\u2026" + tail_text(shown, room - 1);
  shown = " " + shown + " ";
  put_text(0, x + (width - text_cells(shown)) / 2, shown, text_cells(shown),
           focused ? attribute(COLOUR_PANEL_TITLE) : base);
}

}  // namespace host::console

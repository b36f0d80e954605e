#include "aspi/drive_config.h"

#include <cctype>

#include "aspi/disc_state.h"

namespace aspi {
namespace {

std::string trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// A "," or ";" after a backslash belongs to the text (a disc path may hold either); every
// other backslash is an ordinary character, as Windows paths need.
bool escaped_separator(const std::string& text, size_t at) {
  return text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == ',' || text[at + 1] == ';');
}

// Splits at each `separator` that is not escaped. With `unescape` the escapes become the
// characters they stand for; without, they are kept for a later split of the pieces.
std::vector<std::string> split(const std::string& text, char separator, bool unescape) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (escaped_separator(text, i)) {
      if (!unescape) pieces.back() += text[i];
      pieces.back() += text[++i];
    } else if (text[i] == separator) {
      pieces.emplace_back();
    } else {
      pieces.back() += text[i];
    }
  }
  return pieces;
}

// A decimal number in [low, high], digits only.
bool parse_number(const std::string& text, uint64_t low, uint64_t high, uint64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  if (result < low || result > high) return false;
  *value = result;
  return true;
}

// Applies one "name=value" option to `config`; false with the reason in *error.
bool apply_option(const std::string& option, VirtualDriveConfig* config, std::vector<std::string>* seen,
                  std::string* error) {
  const size_t equals = option.find('=');
  if (equals == std::string::npos || equals == 0) {
    *error = "option '" + option + "' is not NAME=VALUE";
    return false;
  }
  const std::string name = option.substr(0, equals);
  const std::string value = option.substr(equals + 1);
  if (name != "fail") {
    for (const std::string& earlier : *seen) {
      if (earlier == name) {
        *error = "option '" + name + "' given twice";
        return false;
      }
    }
    seen->push_back(name);
  }
  uint64_t number = 0;
  if (name == "capacity") {
    if (!parse_number(value, 1, kMaxCapacity, &number)) {
      *error = "capacity '" + value + "' is not a block count from 1 to " + std::to_string(kMaxCapacity);
      return false;
    }
    config->capacity = static_cast<uint32_t>(number);
  } else if (name == "speed") {
    if (!parse_number(value, 1, 1000, &number)) {
      *error = "speed '" + value + "' is not a whole number from 1 to 1000";
      return false;
    }
    config->speed = static_cast<uint32_t>(number);
  } else if (name == "buffer") {
    if (!parse_number(value, 2048, 1u << 30, &number)) {
      *error = "buffer '" + value + "' is not a byte count from 2048 to 1073741824";
      return false;
    }
    config->buffer_bytes = static_cast<uint32_t>(number);
  } else if (name == "log") {
    if (value.empty()) {
      *error = "log needs a FILE";
      return false;
    }
    config->log_path = value;
  } else if (name == "fail") {
    return parse_fault_rules(value, &config->faults, error);
  } else if (name == "corrupt") {
    size_t start = 0;
    while (true) {
      const size_t plus = value.find('+', start);
      const std::string block = value.substr(start, plus == std::string::npos ? plus : plus - start);
      if (!parse_number(block, 0, 0xFFFFFFFFull, &number)) {
        *error = "corrupt '" + value + "' is not a list of block addresses joined by '+'";
        return false;
      }
      config->corrupt_blocks.push_back(static_cast<uint32_t>(number));
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
  } else {
    *error = "unknown option '" + name +
             "' (expected capacity, speed, buffer, fail, corrupt or log)";
    return false;
  }
  return true;
}

// Parses one non-empty entry; false with the reason in *error.
bool parse_entry(const std::string& entry, DriveConfig* config, std::string* error) {
  if (entry.rfind("sg:", 0) == 0) {
    const std::string device = entry.substr(3);
    if (device.empty()) {
      *error = "no device after 'sg:'";
      return false;
    }
    *config = SgDriveConfig{device};
    return true;
  }
  if (entry.rfind("virtual:", 0) != 0) {
    *error = "unknown kind (expected virtual:cdr, virtual:cdrw, virtual:disk or sg)";
    return false;
  }
  const size_t colon = entry.find(':', 8);
  if (colon == std::string::npos) {
    *error = "no ':PATH' after the kind";
    return false;
  }
  VirtualDriveConfig drive;
  const std::string kind = entry.substr(8, colon - 8);
  if (kind == "cdr") {
    drive.kind = VirtualKind::kCdR;
  } else if (kind == "cdrw") {
    drive.kind = VirtualKind::kCdRw;
  } else if (kind == "disk") {
    drive.kind = VirtualKind::kDisk;
  } else {
    *error = "unknown virtual kind '" + kind + "' (expected cdr, cdrw or disk)";
    return false;
  }
  const std::vector<std::string> parts = split(entry.substr(colon + 1), ',', true);
  drive.path = parts[0];
  if (drive.path.empty()) {
    *error = "empty PATH";
    return false;
  }
  if (drive.kind == VirtualKind::kDisk && parts.size() > 1) {
    *error = "virtual:disk takes no options";
    return false;
  }
  std::vector<std::string> seen;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!apply_option(parts[i], &drive, &seen, error)) return false;
  }
  *config = drive;
  return true;
}

}  // namespace

DriveList parse_drive_list(const std::string& text) {
  DriveList list;
  int number = 0;
  // The entries past the last drive there is room for: one line tells of them all.
  int first_beyond = 0;
  for (const std::string& raw : split(text, ';', false)) {
    const std::string entry = trim(raw);
    if (entry.empty()) continue;
    ++number;
    if (list.drives.size() == kMaxDrives) {
      if (first_beyond == 0) first_beyond = number;
      continue;
    }
    const std::string name = "ORTOLAN_DRIVES entry " + std::to_string(number) + " '" + entry + "'";
    DriveConfig config;
    std::string error;
    if (parse_entry(entry, &config, &error)) {
      list.drives.push_back(config);
    } else {
      list.problems.push_back(name + " skipped: " + error);
    }
  }
  if (first_beyond != 0) {
    const std::string which = first_beyond == number ? "entry " + std::to_string(number)
                                                     : "entries " + std::to_string(first_beyond) +
                                                           " to " + std::to_string(number);
    list.problems.push_back("ORTOLAN_DRIVES " + which + " skipped: at most " + std::to_string(kMaxDrives) +
                            " drives");
  }
  return list;
}

}  // namespace aspi

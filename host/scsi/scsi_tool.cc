/*
 * Reads commands as text, sends them one by one to a chosen CD/DVD drive and prints how each
 * ended. run_scsi_tool loads a Layer, has find_cd_drives number the drives, then passes each input
 * line through parse_command and Layer::execute. A Command carries the bytes both ways: its buffer
 * is the data to send or the space to read into, and its size is the transfer length.
 * Layer::execute blocks until the request completes, so the single event serves one request at a
 * time.
 */
#include "host/scsi/scsi_tool.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "api/aspi.h"
#include "host/scsi/aspi_entry_points.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/library.h"

namespace host {
namespace {

// The most one command moves: a READ(10) or WRITE(10) of 65535 blocks.
constexpr size_t kMaxTransfer = size_t{65535} * 2048;
constexpr uint8_t kCdDvdDevice = 0x05;

struct Command {
  std::vector<uint8_t> cdb;
  uint8_t direction = 0;       // ASPI_FLAG_DATA_IN, ASPI_FLAG_DATA_OUT or 0
  std::vector<uint8_t> data;   // the buffer: zeros to read into, or the bytes to send
};

// The sense fields are copied whatever the status. They are zero when the layer wrote no sense,
// because the request starts out zeroed.
struct Completed {
  uint8_t status;
  uint8_t sense_key, asc, ascq;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Hex digits, two per byte, no separators.
bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>* bytes) {
  // An odd count would leave half a byte, so \"123\" is refused; \"2A00\" gives the two bytes 0x2A
  // and 0x00.
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

// Reads the data of `-w @FILE`: a regular file of 1 to kMaxTransfer bytes. Anything else
// (a FIFO, a device such as /dev/zero) is refused without reading from it.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  const std::string limit = "1 to " + std::to_string(kMaxTransfer) + " bytes";
  platform::FileStatus status{};
  // The kind is checked before opening, because opening a FIFO for reading can block until a
  // writer turns up.
  if (!platform::file_status(path.c_str(), &status)) {
    *error = path + ": " + platform::system_reason(errno);
    return false;
  }
  if (status.kind != platform::FILE_REGULAR) {
    *error = path + ": " +
             (status.kind == platform::FILE_DIRECTORY ? "a folder" : "a FIFO or device") +
             ", not a file of " + limit;
    return false;
  }
  if (status.size == 0 || status.size > kMaxTransfer) {
    *error = path + ": must hold " + limit + ", holds " + std::to_string(status.size);
    return false;
  }
  platform::File* file = platform::file_open_read(path.c_str());
  if (file == nullptr) {
    *error = path + ": " + platform::system_reason(errno);
    return false;
  }
  // One byte more than its size is asked for, to notice a file that grew meanwhile.
  bytes->resize(static_cast<size_t>(status.size) + 1);
  // Reads may return less than asked for, so they repeat until the buffer is full, the file ends
  // (0) or an error occurs (negative).
  size_t size = 0;
  int64_t got = 0;
  while (size < bytes->size() &&
         (got = platform::file_read(file, bytes->data() + size, bytes->size() - size)) > 0) {
    size += static_cast<size_t>(got);
  }
  // Saved now, because closing the file may overwrite errno.
  const int reason = errno;
  platform::file_close(file);
  if (got < 0) {
    *error = path + ": " + platform::system_reason(reason);
    return false;
  }
  // For a file of 100 bytes the buffer has 101: reading 101 means that it grew, 99 that it shrank.
  if (size == 0 || size != status.size) {
    *error = path + ": changed while it was read";
    return false;
  }
  bytes->resize(size);
  return true;
}

// Parses one input line; false with the reason in *error.
bool parse_command(const std::string& line, Command* command, std::string* error) {
  std::istringstream words(line);
  std::string word;
  while (words >> word && word[0] != '-') {
    // A single digit stands for the low half, so \"5\" is 0x05 and \"2A\" is 0x2A. Longer words
    // are refused below, whatever their digits.
    const int high = word.size() == 2 ? hex_digit(word[0]) : 0;
    const int low = hex_digit(word.back());
    if (word.size() > 2 || high < 0 || low < 0) {
      *error = "'" + word + "' is not a hex byte";
      return false;
    }
    command->cdb.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  if (command->cdb.empty()) {
    *error = "no command bytes";
    return false;
  }
  // Layer::execute copies the bytes into the request's fixed array without a check of its own, so
  // the limit has to hold here.
  if (command->cdb.size() > ASPI_CDB_SIZE) {
    *error = "a command has at most 16 bytes, this one " + std::to_string(command->cdb.size());
    return false;
  }
  // The loop ends either at a word starting with '-' or at the end of the line. Only the latter
  // leaves the stream in a failed state.
  if (!words) return true;  // no option
  std::string value;
  if (!(words >> value)) {
    *error = "'" + word + "' needs a value";
    return false;
  }
  if (word == "-r") {
    size_t length = 0;
    // Ten digits at most keep std::stoull from overflowing: 9999999999 still fits in 64 bits and
    // is then refused by the range check, whose upper limit is 134215680.
    const bool digits = value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 10;
    if (digits) length = std::stoull(value);
    if (!digits || length == 0 || length > kMaxTransfer) {
      *error = "-r needs a length from 1 to " + std::to_string(kMaxTransfer) + ", not '" + value + "'";
      return false;
    }
    command->direction = ASPI_FLAG_DATA_IN;
    command->data.assign(length, 0);
  } else if (word == "-w") {
    command->direction = ASPI_FLAG_DATA_OUT;
    if (value[0] == '@') {
      if (!read_whole_file(value.substr(1), &command->data, error)) return false;
    } else if (!parse_hex_bytes(value, &command->data) || command->data.size() > kMaxTransfer) {
      *error = "-w needs hex bytes without spaces (two digits each) or @FILE, not '" + value + "'";
      return false;
    }
  } else {
    *error = "unknown option '" + word + "' (expected -r LEN or -w DATA)";
    return false;
  }
  // Words are split at white space, so a value cannot contain a space, not even within a file
  // name.
  if (words >> word) {
    *error = "unexpected '" + word + "' after the data";
    return false;
  }
  return true;
}

std::string hex(const uint8_t* bytes, size_t size) {
  std::string text;
  text.reserve(size * 2);
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    text += pair;
  }
  return text;
}

// The layer, bound through its two entry points, and one event for all requests.
class Layer {
 public:
  ~Layer() { platform::event_close(event_); }

  // Has to succeed before any other method is called, since they use the entry points and the
  // event set up here.
  bool load(const std::string& path, std::string* error) {
    if (!aspi_.load(path, error)) return false;
    event_ = platform::event_create(true, false);
    if (event_ == platform::NO_EVENT) {
      *error = "cannot create an event";
      return false;
    }
    return true;
  }

  uint32_t support_info() const { return aspi_.support_info(); }

  // Targets on `adapter`, from its adapter inquiry (0 when it does not answer).
  int targets(uint8_t adapter) const {
    AspiAdapterInquiry inquiry{};
    inquiry.command = ASPI_CMD_ADAPTER_INQUIRY;
    inquiry.adapter = adapter;
    aspi_.send(&inquiry);
    return inquiry.status == ASPI_STATUS_DONE ? inquiry.adapter_unique[3] : 0;
  }

  // Sends `command` and waits for its completion event.
  Completed execute(uint8_t adapter, uint8_t target, Command* command) const {
    // Lives on the stack while the layer writes into it, so this method must not return before the
    // request has completed.
    AspiExecuteScsi request{};
    request.command = ASPI_CMD_EXECUTE_SCSI;
    request.adapter = adapter;
    request.target = target;
    request.flags = static_cast<uint8_t>(command->direction | ASPI_FLAG_EVENT_NOTIFY);
    request.data_length = static_cast<uint32_t>(command->data.size());
    request.data = command->data.empty() ? nullptr : command->data.data();
    request.sense_length = ASPI_SENSE_LENGTH;
    request.cdb_length = static_cast<uint8_t>(command->cdb.size());
    std::memcpy(request.cdb, command->cdb.data(), command->cdb.size());
    request.completion_event = event_;
    // Clears the signal of the previous request, which would otherwise end the wait below at once.
    // It has to come before the send to keep the new signal.
    platform::event_reset(event_);
    aspi_.send(&request);
    // There is no time limit: a drive that never completes a command holds up the tool.
    platform::event_wait(event_, platform::WAIT_FOREVER);
    // Loaded with acquire order so that the sense bytes read next are not fetched ahead of the
    // status.
    const uint8_t status = __atomic_load_n(&request.status, __ATOMIC_ACQUIRE);
    return {status, static_cast<uint8_t>(request.sense_area[2] & 0x0F), request.sense_area[12],
            request.sense_area[13]};
  }

 private:
  AspiEntryPoints aspi_;
  platform::EventHandle event_ = platform::NO_EVENT;
};

struct Address {
  uint8_t adapter, target;
};

// The CD/DVD devices in adapter and target order, as the plug-in's discovery finds them.
std::vector<Address> find_cd_drives(const Layer& layer) {
  std::vector<Address> drives;
  const uint32_t info = layer.support_info();
  const uint8_t status = static_cast<uint8_t>(info >> 8);
  if (status != ASPI_STATUS_DONE) return drives;
  const uint8_t adapters = static_cast<uint8_t>(info);
  for (int adapter = 0; adapter < adapters; ++adapter) {
    const int targets = layer.targets(static_cast<uint8_t>(adapter));
    for (int target = 0; target < targets; ++target) {
      // Built anew for each target, so that no bytes of an earlier answer remain in the buffer.
      Command inquiry{{0x12, 0, 0, 0, 36, 0}, ASPI_FLAG_DATA_IN, std::vector<uint8_t>(36, 0)};
      const Completed done = layer.execute(static_cast<uint8_t>(adapter), static_cast<uint8_t>(target), &inquiry);
      // Compares the whole byte, so the qualifier in the top three bits must be 0 as well: 0x25
      // does not count as a drive.
      if (done.status == ASPI_STATUS_DONE && inquiry.data[0] == kCdDvdDevice) {
        drives.push_back({static_cast<uint8_t>(adapter), static_cast<uint8_t>(target)});
      }
    }
  }
  return drives;
}

// '\\r' counts as blank, so an empty line that ends in CR LF is skipped too.
bool blank_or_comment(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

}  // namespace

int run_scsi_tool(std::istream& in, std::ostream& out, std::ostream& err, int drive_index,
                  const std::string& aspi_library_path) {
  Layer layer;
  std::string error;
  if (!layer.load(aspi_library_path, &error)) {
    err << "scsi: " << error << "\n";
    return 2;
  }
  const uint8_t support_status = static_cast<uint8_t>(layer.support_info() >> 8);
  // Having no adapters passes here; the drive list is then empty and the message about the missing
  // drive below covers it.
  if (support_status != ASPI_STATUS_DONE && support_status != ASPI_STATUS_NO_ADAPTERS) {
    err << "scsi: the SCSI layer is not usable (status " << int{support_status} << ")\n";
    return 2;
  }
  const std::vector<Address> drives = find_cd_drives(layer);
  // Drives are numbered from 0: with two found, 0 and 1 are valid.
  if (drive_index < 0 || static_cast<size_t>(drive_index) >= drives.size()) {
    err << "scsi: there is no drive " << drive_index << " (" << drives.size() << " CD/DVD drive"
        << (drives.size() == 1 ? "" : "s") << " found)\n";
    return 2;
  }
  const Address drive = drives[static_cast<size_t>(drive_index)];
  int result = 0;
  std::string line;
  // Skipped lines are counted as well, so the number in a message matches the line in the input.
  for (int number = 1; std::getline(in, line); ++number) {
    if (blank_or_comment(line)) continue;
    // Fresh for each line, because parse_command appends to the command bytes it finds.
    Command command;
    if (!parse_command(line, &command, &error)) {
      err << "scsi: line " << number << ": " << error << "\n";
      result = 1;
      continue;
    }
    const Completed done = layer.execute(drive.adapter, drive.target, &command);
    // With one digit of sense key the text is 29 characters, as in \"status=01 sense=0/00/00
    // data=\", and fits with room to spare.
    char summary[48];
    std::snprintf(summary, sizeof summary, "status=%02X sense=%X/%02X/%02X data=", done.status, done.sense_key,
                  done.asc, done.ascq);
    const bool read = command.direction == ASPI_FLAG_DATA_IN && done.status == ASPI_STATUS_DONE;
    // Prints the whole buffer of a read, so bytes that the drive did not deliver show as 00.
    // Writes and failed commands end after \"data=\".
    out << summary << (read ? hex(command.data.data(), command.data.size()) : std::string()) << "\n";
    if (done.status != ASPI_STATUS_DONE) result = 1;
  }
  return result;
}

}  // namespace host

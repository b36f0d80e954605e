// The drives the layer serves, as ORTOLAN_DRIVES lists them.
//
// ORTOLAN_DRIVES is a list of entries separated by ";", in the order the drives get their
// SCSI addresses: all drives sit on host adapter 0, the first entry is target 0, the next
// target 1, and so on (at most 16; one line on standard error tells of the entries past
// them). Spaces around an entry are ignored; empty entries are skipped. An entry that
// cannot be understood is skipped with one line on standard error, and the entries after
// it move up one target.
//
//   virtual:cdr:PATH[,OPTION]...    a CD recorder holding a CD-R
//   virtual:cdrw:PATH[,OPTION]...   a CD recorder holding a CD-RW
//   virtual:disk:PATH               for tests: a direct-access device (INQUIRY type 0)
//                                   that is not a CD drive; PATH is not used
//   sg:DEVICE                       a Linux SCSI generic device, e.g. sg:/dev/sg1
//
// The disc of a virtual recorder lives in PATH (a sparse file of 2048-byte blocks, block n
// at byte n * 2048) and PATH.state (its sessions and tracks). A "," or ";" in PATH (or in
// the FILE of log=) is written "\," or "\;"; any other backslash is taken as it is.
// Options:
//
//   capacity=BLOCKS   the blank disc's capacity in blocks: where the last possible lead-out
//                     starts, 1..449849 (default 359849, an 80-minute disc). A disc that
//                     exists already keeps the capacity it was made with.
//   speed=N           record at N x 150 KiB/s (1..1000) through a drive buffer that fills
//                     and runs dry as on a real drive; without it the drive is as fast as
//                     the machine
//   buffer=BYTES      the drive buffer's size, 2048..1073741824 (default 2097152)
//   fail=RULE[+RULE]...   make chosen commands fail; may be given more than once:
//       write@LBA[=K/AA/QQ]   the first WRITE(10) whose blocks include LBA fails without
//                             recording anything (default sense 3/0C/00, write error)
//       op:XX#N[=K/AA/QQ]     the drive's N-th command (counting from 1 since the layer
//                             was loaded) with operation code XX (hex) fails instead of
//                             being carried out (default sense 4/44/00, internal target
//                             failure); requests the layer refuses before they reach the
//                             drive are not counted
//       lwip:K                the next K WRITE(10) commands are answered "long write in
//                             progress" (2/04/08) without being carried out
//       lwip@LBA:K            the same, for the WRITE(10) commands that cover block LBA
//       nodisc                the drive holds no disc: commands that need one answer
//                             2/3A/00 (medium not present)
//     K/AA/QQ is a sense key, additional sense code and qualifier in hex.
//   corrupt=LBA[+LBA]...   a drive that lies: a WRITE that covers one of these blocks is
//                     answered as done, but the block is stored with one byte changed (its
//                     byte 1000 inverted), for the read-back after a burn to find
//   log=FILE          append one line per command the drive receives to FILE: the command
//                     bytes in hex, the data length, the request status and the sense, as
//                     "2A 00 00 00 00 10 00 00 10 00 data=32768 status=01 sense=0/00/00";
//                     MODE SELECT(10) adds its parameter list as " out=HEX"; with
//                     speed=N, a WRITE(10) that arrives while the drive records adds
//                     " buffer=BYTES", what its buffer still held then (0: it ran dry);
//                     READ BUFFER CAPACITY adds " recorded=LBA", the address up to which
//                     the disc is recorded (what WRITEs gave, less what the buffer holds)
//
// Example: virtual:cdrw:/tmp/a.iso,speed=8,buffer=65536;virtual:cdr:/tmp/b.iso,fail=op:5B#2+lwip:3
//
// When ORTOLAN_DRIVES is not set at all, the layer serves the SCSI generic devices
// /dev/sg0, /dev/sg1, ... that answer INQUIRY as CD/DVD devices (type 5), in that order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "aspi/fault_plan.h"

namespace aspi {

constexpr uint32_t kDefaultCapacity = 359849;
constexpr uint32_t kDefaultBufferBytes = 2 * 1024 * 1024;
constexpr size_t kMaxDrives = 16;

enum class VirtualKind { kCdR, kCdRw, kDisk };

struct VirtualDriveConfig {
  VirtualKind kind;
  std::string path;
  std::optional<uint32_t> capacity;  // as given; the default applies when absent
  uint32_t speed = 0;                // 0: no speed emulation
  uint32_t buffer_bytes = kDefaultBufferBytes;
  std::vector<FaultRule> faults;
  std::vector<uint32_t> corrupt_blocks;  // stored with a changed byte (corrupt=)
  std::string log_path;              // empty: no command log
  friend bool operator==(const VirtualDriveConfig&, const VirtualDriveConfig&) = default;
};

struct SgDriveConfig {
  std::string device;
  friend bool operator==(const SgDriveConfig&, const SgDriveConfig&) = default;
};

using DriveConfig = std::variant<VirtualDriveConfig, SgDriveConfig>;

struct DriveList {
  std::vector<DriveConfig> drives;      // at most kMaxDrives, in target order
  std::vector<std::string> problems;  // one line per skipped entry, naming it and why
};

// Parses the value of ORTOLAN_DRIVES.
DriveList parse_drive_list(const std::string& text);

}  // namespace aspi

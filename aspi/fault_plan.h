// Failures a virtual drive is told to produce (the `fail=` option of ORTOLAN_DRIVES), so
// that every failure path of a caller can be walked. The grammar is described with the
// rest of ORTOLAN_DRIVES in drive_config.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aspi/sense.h"

namespace aspi {

struct FaultRule {
  enum Kind { kWriteAt, kNthCommand, kLongWrite, kNoDisc };
  Kind kind;
  uint32_t lba = 0;          // kWriteAt; kLongWrite when has_lba
  bool has_lba = false;      // kLongWrite: only the WRITE that covers lba
  uint8_t operation_code = 0;  // kNthCommand
  uint32_t count = 0;        // kNthCommand: which one (from 1); kLongWrite: how many answers
  Sense sense{};
  friend bool operator==(const FaultRule&, const FaultRule&) = default;
};

// Parses the value of one `fail=` option ("+"-separated rules) and appends its rules.
// Returns false with a one-line reason in *error when the text is not well-formed; then
// nothing is appended.
bool parse_fault_rules(const std::string& text, std::vector<FaultRule>* rules, std::string* error);

// The rules of one drive and what has happened to them so far. Not thread-safe: the drive
// calls it under its own lock.
class FaultPlan {
 public:
  FaultPlan() = default;
  explicit FaultPlan(std::vector<FaultRule> rules);

  // True when the drive is to behave as if it held no disc.
  bool no_disc() const;

  // Counts a command with `operation_code`; returns the sense it fails with instead of
  // being carried out when a rule names this occurrence.
  std::optional<Sense> on_command(uint8_t operation_code);

  // For a WRITE(10) of `count` blocks at `lba`, before anything else is checked: the
  // long-write-in-progress answer while a rule still owes one.
  std::optional<Sense> on_write_received(uint32_t lba, uint32_t count);

  // For a WRITE(10) that is about to be recorded: the failure of the first unused
  // write@ rule whose block it covers. Each such rule fires once.
  std::optional<Sense> on_write_recording(uint32_t lba, uint32_t count);

 private:
  std::vector<FaultRule> rules_;
  std::vector<uint32_t> used_;  // per rule: answers given (kLongWrite) or 1 once fired
  std::array<uint32_t, 256> seen_{};  // commands counted per operation code
};

}  // namespace aspi

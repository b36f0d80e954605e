/*
 * Adds the matching command-line options to the plug-in's help text, so that a topic written for
 * dialogs and keys also serves the command line. The text is scanned once from the left against a
 * fixed table of phrases, and all other bytes are copied unchanged.
 */
#include "host/cli/help_equivalents.h"

#include <string_view>

namespace host {
namespace {

// A phrase of the help and what is added after it.
struct Equivalent {
  std::string_view phrase;
  std::string_view addition;
};

// Phrases must equal the help's wording byte for byte, runs of spaces included; one that no longer
// matches is passed over without an error. The first match in table order wins, so a phrase that
// begins another must stand after it.
constexpr Equivalent kEquivalents[] = {
    {"clear Strict ISO", " (--no-strict-iso)"},
    {"rename the entry (F6)", " (--on-clash=rename)"},
    {"Strict ISO 9660    standard ISO names", " (off: --no-strict-iso)"},
    {"DOS 8.3 names      ISO names in 8.3 shape", " (off: --no-dos-names)"},
    {"Volume label       the disc's name", " (--label TEXT)"},
    {"with the Joliet option on", " (off: --no-joliet)"},
    {"the recorders found at start-up; pick one", " (burn -d N)"},
    {"write speed as a multiple of single CD speed", " (--speed N)"},
    {"use the drive's highest speed instead", " (--max-speed)"},
    {"finalize: no more sessions can be added", " (--finalize)"},
    {"let the drive pause safely when data comes too late", " (off: --no-burnfree)"},
    {"quickly erase a rewritable disc that is not blank", " (--force-erase)"},
    {"simulate the write with the laser off", " (--test)"},
    {"for multisession discs, instead of Mode 1", " (--no-mode2)"},
    {"eject the disc when the write ends", " (off: --no-eject)"},
    {"read the session back once it is closed", " (burn --verify)"},
    {"the recorder holding the disc", " (erase -d N)"},
    {"blank the whole disc", " (erase --full)"},
};

}  // namespace

std::string with_command_line_equivalents(const std::string& text) {
  std::string result;
  result.reserve(text.size() + 64);
  size_t at = 0;
  while (at < text.size()) {
    const Equivalent* found = nullptr;
    for (const Equivalent& e : kEquivalents) {
      if (std::string_view(text).substr(at).starts_with(e.phrase)) {
        found = &e;
        break;
      }
    }
    if (found == nullptr) {
      // One byte at a time, so a phrase is found at any position.
      result += text[at++];
      continue;
    }
    result += found->phrase;
    at += found->phrase.size();
    // A help that already names the option keeps its words as they are.
    if (!std::string_view(text).substr(at).starts_with(found->addition)) {
      result += found->addition;
    }
  }
  return result;
}

}  // namespace host

// The command-line equivalents added to the plug-in's help where it speaks of the panel.
#include "host/cli/help_equivalents.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(HelpEquivalents, PanelWordsGetTheirOptions) {
  const struct {
    std::string help;
    std::string shown;
  } cases[] = {
      {"  Folders deeper than 8 levels: move folders up, or clear Strict ISO.\n",
       "  Folders deeper than 8 levels: move folders up, or clear Strict ISO "
       "(--no-strict-iso).\n"},
      {"forbidden character: rename the entry (F6).",
       "forbidden character: rename the entry (F6) (--on-clash=rename)."},
      {"  Volume label       the disc's name (32 characters)",
       "  Volume label       the disc's name (--label TEXT) (32 characters)"},
      {"  Recorder list      the recorders found at start-up; pick one.\n"
       "  Test write         simulate the write with the laser off; the disc is\n",
       "  Recorder list      the recorders found at start-up; pick one (burn -d N).\n"
       "  Test write         simulate the write with the laser off (--test); the disc is\n"},
      // Twice in one text, and a help that names the option already.
      {"clear Strict ISO; clear Strict ISO (--no-strict-iso)",
       "clear Strict ISO (--no-strict-iso); clear Strict ISO (--no-strict-iso)"},
      // Nothing else is touched.
      {"Strict ISO 9660 names in capitals. F6 moves.", "Strict ISO 9660 names in capitals. F6 moves."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(with_command_line_equivalents(c.help), c.shown);
}

}  // namespace
}  // namespace host

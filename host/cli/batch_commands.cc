#include "host/cli/batch_commands.h"

#include <filesystem>
#include <iostream>

#include "host/cli/arguments.h"
#include "host/cli/burn_command.h"
#include "host/cli/erase_command.h"
#include "host/cli/check_command.h"
#include "host/cli/exit_status.h"
#include "host/cli/image_command.h"
#include "host/cli/ls_command.h"
#include "host/cli/recorder_choice.h"
#include "host/core/plugin_host.h"
#include "host/core/plugin_resources.h"
#include "host/core/terminal_text.h"
#include "host/scsi/recorder_probe.h"
#include "host/scsi/scsi_tool.h"
#include "host/scsi/serve_drive.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/terminal.h"

// The command line's table of commands (commands() below) and what they share: option
// parsing, loading the plug-in, finding a recorder. Each command's work lies in its own
// file: image_command.cc, burn_command.cc, erase_command.cc, ls_command.cc,
// info_command.cc, help_command.cc; the handlers here for image, burn, erase and ls only
// set up what those run with.
namespace host {
namespace {

// The prefix of error lines, as other programs start theirs with their name.
constexpr const char* kProgram = "ortolan";
#ifndef ORTOLAN_VERSION
#define ORTOLAN_VERSION "unknown"
#endif
constexpr const char* kVersion = ORTOLAN_VERSION;
// The plug-in module's file name on this system, from the build.
#ifndef ORTOLAN_MODULE_FILE
#define ORTOLAN_MODULE_FILE "Ortolan.so"
#endif
constexpr const char* kDefaultModule = ORTOLAN_MODULE_FILE;

}  // namespace

BatchCommands::BatchCommands(std::ostream& out, std::ostream& err, BatchFrontEnd& front_end,
                             std::string program_dir)
    : out_(out),
      err_(err),
      in_(&std::cin),
      front_end_(front_end),
      program_dir_(std::move(program_dir)) {}

const std::vector<BatchCommands::Command>& BatchCommands::commands() {
  static const std::vector<Command> table = {
      {"image", "-o FILE [OPTIONS] [PATH...]",
       "write files and folders as an ISO 9660 + Joliet image file", &BatchCommands::image},
      {"burn", "[OPTIONS] PATH...",
       "burn files and folders onto the disc in recorder N (-d N)", &BatchCommands::burn},
      {"erase", "[-d N] [--full]", "erase the CD-RW in recorder N", &BatchCommands::erase},
      {"info", "[-d N]",
       "show the plug-in's menus, the recorders and their discs, where settings live",
       &BatchCommands::info},
      {"ls", "[OPTIONS] PATH... | --disc [-d N]",
       "copy files and folders into a new layout, or read a disc's last session; list it",
       &BatchCommands::ls},
      {"panels", "", "open the interactive two-panel console (also with no command)",
       &BatchCommands::panels},
      {"scsi", "[-d N]", "send SCSI commands read from standard input to recorder N",
       &BatchCommands::scsi},
      {"check", "FILE | -d N",
       "check an image file, or the disc in recorder N, against its MD5 tags",
       &BatchCommands::check},
      {"serve-drive", "", "serve the recorders as SCSI devices of the Linux kernel (root)",
       &BatchCommands::serve_drive},
      {"help", "[TOPIC]", "show this text and the help's topics, or one topic",
       &BatchCommands::help},
      {"version", "", "show the version", &BatchCommands::version},
  };
  return table;
}

std::string BatchCommands::plugin_path() const {
  if (!plugin_option_.empty()) return plugin_option_;
  std::string from_environment = platform::environment("ORTOLAN_PLUGIN");
  if (!from_environment.empty()) return from_environment;
  return platform::path_join(program_dir_, kDefaultModule);
}

void BatchCommands::set_terminal(TerminalQuestion terminal) {
  terminal_ = std::move(terminal);
  terminal_set_ = true;
}

int BatchCommands::scsi(const std::vector<std::string>& args) {
  int drive = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-d" && i + 1 < args.size()) {
      const std::string& number = args[++i];
      if (number.empty() || number.size() > 3 ||
          number.find_first_not_of("0123456789") != std::string::npos) {
        return usage_error("-d needs a recorder number");
      }
      drive = std::stoi(number);
    } else {
      return usage_error("scsi takes only -d N");
    }
  }
  const std::string module_dir = std::filesystem::path(plugin_path()).parent_path().string();
  return run_scsi_tool(*in_, out_, err_, drive, scsi_layer_path(module_dir));
}

int BatchCommands::check(const std::vector<std::string>& args) {
  const std::string module_dir = std::filesystem::path(plugin_path()).parent_path().string();
  return run_check_command(args, module_dir, out_, err_);
}

int BatchCommands::serve_drive(const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("serve-drive takes no arguments");
  const std::string module_dir = std::filesystem::path(plugin_path()).parent_path().string();
  return run_serve_drive(out_, err_, scsi_layer_path(module_dir));
}

int BatchCommands::panels(const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("panels takes no arguments");
  if (!console_) return no_console();
  return console_(plugin_path());
}

int BatchCommands::run(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  bool options_done = false;
  bool help_asked = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool command_seen = !words.empty();
    if (is_operand(arg, options_done)) {
      words.push_back(arg);
    } else if (arg == "--") {
      // After the command the command sees it too: what follows are its operands.
      if (command_seen) words.push_back(arg);
      options_done = true;
    } else if (arg == "--plugin") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return usage_error("--plugin needs a path");
      }
      plugin_option_ = args[++i];
    } else if (arg.rfind("--plugin=", 0) == 0) {
      plugin_option_ = arg.substr(9);
      if (plugin_option_.empty()) return usage_error("--plugin needs a path");
    } else if (arg == "--help" || arg == "-h") {
      help_asked = true;
    } else if (arg == "--version") {
      words.insert(words.begin(), "version");
    } else if (command_seen) {
      words.push_back(arg);
    } else {
      return usage_error("unknown option " + printable(arg));
    }
  }
  // "--help" alone is the whole usage; after a command, that command's part of it.
  if (help_asked) {
    if (words.empty() || words[0] == "help") return help({});
    return help({words[0]});
  }
  if (words.empty()) {
    if (platform::stream_is_terminal(platform::STANDARD_INPUT) &&
        platform::stream_is_terminal(platform::STANDARD_OUTPUT)) {
      return console_ ? console_(plugin_path()) : no_console();
    }
    return usage_error("no command given");
  }

  for (const Command& command : commands()) {
    if (words[0] == command.name) {
      return (this->*command.handler)(std::vector<std::string>(words.begin() + 1, words.end()));
    }
  }
  return usage_error("unknown command " + printable(words[0]));
}

void BatchCommands::print_commands(std::ostream& stream) {
  stream << "Usage: " << program_name_ << " [--plugin PATH] COMMAND [ARGUMENTS]\n\nCommands:\n";
  for (const Command& command : commands()) {
    std::string left = std::string(command.name) +
                       (*command.synopsis ? std::string(" ") + command.synopsis : "");
    left.resize(std::max<size_t>(left.size() + 2, 22), ' ');
    stream << "  " << left << command.summary << '\n';
  }
  stream << "\nOptions:\n"
            "  --plugin PATH   the plug-in module to load (default: $ORTOLAN_PLUGIN, else\n"
            "                  "
         << kDefaultModule << " beside this program)\n";
}

void BatchCommands::print_usage(std::ostream& stream, bool details, const Command* only) {
  if (only == nullptr) print_commands(stream);
  if (!details) {
    stream << "\n" << program_name_ << " --help tells more.\n";
    return;
  }
  std::string text = R"(
image -o FILE [--label TEXT] [--no-joliet] [--no-rock] [--no-strict-iso] [--no-dos-names]
      [--no-md5] [--on-clash=POLICY] [--exclude GLOB]... [-q] [--] [PATH...]
  Writes the PATHs (files, and folders with everything in them; PATH/ for what a
  folder holds, as for ls) as an ISO 9660 image with a Joliet supplement into FILE, as
  a user of the file manager would: opens a new layout from the plug-in's disk menu,
  copies the PATHs in as ls does, presses the write key (Ctrl+G, else the
  plug-ins-menu entry) and answers the write dialog: image file ticked, FILE (made
  absolute) as its name, the options below. With no PATH the image holds an empty
  layout. The dialog saves its answers in the plug-in's settings, as it does for a
  user. Progress and boxes go to standard error.
  -o FILE            the image file; an existing file is replaced only by a finished
                     image. /dev/null and other devices are written directly
  --label TEXT       the volume label (default: the one the dialog shows, from the
                     plug-in's settings); the dialog cuts it to 32 characters
  --no-joliet        no Joliet supplement: only the ISO 9660 names
  --no-rock          no Rock Ridge entries (Unix names, symbolic links, modes): the
                     configuration's "Rock Ridge for Unix readers" unticked (and saved,
                     as the dialog does); names then follow the Joliet rules
  --no-strict-iso    allow folders nested deeper than 8 levels (with Rock Ridge they
                     are relocated in the ISO 9660 tree instead)
  --no-dos-names     ISO names need not be DOS 8.3 names
  --no-md5           no MD5 session checksums (by default the image carries the tags
                     that `check` and xorriso -md5 on read)
  --on-clash=POLICY  answers to the questions while copying in, as for ls
  --exclude GLOB     leave out matching files and folders, as for ls
  -q, --quiet        no progress, no last line, and the write dialog is not printed;
                     each item left out is one line (its path and the reason), their
                     number is told at the end, and a failed write is shown in full
  Without -q the write's progress shows the percent, the MiB written, the rate and the
  time left (in place on a terminal, a line every 3 seconds otherwise), and a last line
  tells what was written: the file, its size, the files and folders in it.
  Exit status: see below. A failed write's box is printed, and its text again on a
  line starting "ortolan: the write failed:"; an item left out is named as it is
  left out, and their number is told at the end.
  Example: PROGRAM image -o photos.iso --label HOLIDAY ~/Pictures/2023

burn [-d N] [--continue | --new-session] [--speed N | --max-speed] [--test] [--finalize]
     [--no-mode2] [--no-burnfree] [--force-erase] [--no-eject] [--label TEXT] [--no-joliet]
     [--no-rock] [--no-strict-iso] [--no-dos-names] [--no-md5] [--verify]
     [--on-clash=POLICY] [--exclude GLOB]... [-q] [--] PATH...
  Burns the PATHs, as image would write them, onto the disc in recorder N: opens a new
  layout, copies the PATHs in, presses the write key and answers the write dialog with
  recorder line N ticked instead of the image file, and the options below. The plug-in
  checks the disc, erases it first when asked, burns and closes the track and session.
  -d N               the recorder, counted from 0 as info lists them (default 0)
  --continue         add a session to the disc: the layout starts from the disc's last
                     session as ls --disc reads it, the PATHs are copied in on top
                     (--on-clash=overwrite replaces a file of the same name) and the
                     next session holds both; files already on the disc are referred
                     to where they lie, not written again. A disc that cannot be
                     continued gets the plug-in's box and exit status 1, with nothing
                     written: a blank one (burn without --continue writes its first
                     session), a closed one, or one not read whole. The disc check's
                     questions are answered Cancel: another disc would not hold the
                     files the session refers to
  --new-session      onto a disc that holds sessions, write a session of its own: the
                     earlier sessions' files are no longer shown (they stay on the disc,
                     hidden). Without it or --continue such a disc is refused with exit
                     status 2 and nothing is written
  --speed N          record at N x 150 KiB/s (1 to 99); default: --max-speed, the
                     highest the recorder offers
  --test             a test write: everything but the laser; nothing is recorded and
                     nothing erased (with --force-erase a note says what would have been)
  --finalize         close the disc: no session can be added later
  --no-mode2         Mode 1 sectors instead of Mode 2 Form 1 (XA)
  --no-burnfree      no buffer underrun protection
  --force-erase      erase a written CD-RW (minimally) before burning; a CD-R cannot
                     be erased (a note says so). Not with --continue: the erase would
                     take the files the next session refers to
  --no-eject         leave the disc in the recorder
  --verify           once the session is closed, read it back and compare it with
                     what was sent (the write dialog's "Verify after writing"); a
                     difference, or a block that cannot be read, names the first bad
                     block and its file, and the exit status is 4
  The image options are image's. A closed disc, or one with too little room, is
  answered Cancel (exit status 1); at a terminal you are asked whether to check again
  after inserting another disc. While it burns, a line shows what the recorder has
  recorded (percent, MiB), its speed, the time left, and the fill of the transfer
  buffer and of the recorder's buffer. Ctrl+C cancels
  as Esc does in the plug-in: the recording is ended cleanly (the track closed, the
  disc unlocked) and the exit status is 1; a second Ctrl+C ends the program at once.
  With no recorder found, it says how to name one in ORTOLAN_DRIVES, among them a
  virtual recorder to rehearse on: ORTOLAN_DRIVES=virtual:cdr:$PWD/disc.
  Example: PROGRAM burn -d 0 --label HOLIDAY ~/Pictures/2023
           PROGRAM burn -d 0 --continue --on-clash=overwrite ~/Pictures/2024

erase [-d N] [--full]
  Erases the CD-RW in recorder N (default 0) through the plug-in's erase dialog (its
  plug-ins-menu entry): minimally, the areas that make the disc count as blank, or the
  whole disc with --full (slow). Exit status 0 when erased, 1 when the disc is a CD-R
  (which cannot be erased) or the recorder refused (its sense is printed), 2 for a bad
  command line or no such recorder.

info [-d N]
  Loads the plug-in and shows its menus, the recorders it can reach (all of them, or
  recorder N) and where its settings live. Each recorder is listed with its -d number;
  the plug-in's dialogs offer the first 4, and a recorder beyond them is marked so
  (burn, erase and ls --disc refuse it, exit status 2). Under each recorder, its disc:
    disc: none | blank | appendable | closed, erasable or not, its sessions and the
          blocks still free
    session N: start BLOCK, SIZE blocks (", open" while the session is not closed)
    the last session was left open by an interrupted burn (readers do not see the
          files of an open session)
    msinfo: START,NEXT  the last complete session's start and the next writable
          address, as wodim -msinfo prints them (mkisofs -C START,NEXT)
  or "disc: cannot be told:" and why (the recorder busy or in use, the disc damaged).
  Exit status 0, 1 when the plug-in cannot be loaded, 2 for a bad command line or no
  recorder N.

check FILE | -d N
  Reads an image file, or the last complete session of the disc in recorder N, and
  compares it with the MD5 checksum tags it carries (written by image and burn unless
  --no-md5, and by xorriso with -md5 on): the superblock, tree and session tags, each
  covering the session from its first block up to itself.
  Exit status: 0 sound, 4 a tag does not match (the blocks it covers are named),
  1 no tags or a block cannot be read (with the drive's sense), 2 bad command line.
  Example: PROGRAM check photos.iso

scsi [-d N]
  Sends SCSI commands to recorder N (default 0, counted as the plug-in counts them), one
  command a line read from standard input: the command bytes in hex separated by spaces,
  then optionally "-r LEN" (read LEN bytes) or "-w HEXDATA" / "-w @FILE" (write those
  bytes). Prints a line for each: status=HH sense=K/AA/QQ data=HEX. HH is the SCSI
  layer's request status:
    01  done: the command completed without error
    04  failed: the drive refused it and the sense says why; with sense 0/00/00 the
        drive was not reached or busy, or the data length did not fit the command
    80  not sent: the command has fewer bytes than its operation code needs
    81  not sent: no such adapter (the layer serves no drives)
    82  not sent, or failed on the way: no such drive (it is gone)
  K/AA/QQ is the sense key, additional sense code and qualifier in hex (0/00/00 when
  the drive gave none); data is what a -r command read, when it completed. Exit status
  0 when every command completed, 1 when one did not or a line was not understood, 2
  when the SCSI layer or the recorder cannot be found.
  Example: printf '12 00 00 00 24 00 -r 36\n' | PROGRAM scsi

serve-drive
  Serves the CD recorders of the SCSI layer (the virtual ones of ORTOLAN_DRIVES) as SCSI
  devices of the running Linux kernel, through its SCSI target (a TCM-User backstore
  behind the loopback fabric), so that any burning program can use them through
  /dev/srN and /dev/sgN. Prints a line per recorder with its nodes, serves until
  Ctrl+C or SIGTERM, then removes the devices. Needs root, configfs mounted and the
  kernel modules target_core_user and tcm_loop (sr_mod and sg for the nodes); says
  which is missing. Exit status 0 after serving, 1 when it could not serve.
  Example: ORTOLAN_DRIVES=virtual:cdr:/tmp/disc PROGRAM serve-drive

ls [--on-clash=POLICY] [--exclude GLOB]... [--summary] [--] PATH...
ls --disc [-d N] [OPTIONS] [PATH...]
  Opens a new layout from the plug-in's disk menu, copies each PATH (a file, or a folder
  with everything in it) into it as the copy key of a file panel does, one copy for the
  PATHs of each folder, and prints the layout, one entry a line, tab-separated:
    PATH IN THE LAYOUT<tab>SIZE<tab>ATTRIBUTES
  Paths start at the layout's root; folders end in "/". Names are escaped so that a line
  is always one entry: \\ for a backslash, \t \n \r, \xNN for other control characters,
  for "/" and for bytes that are not UTF-8, \u00NN for C1 control characters.
  SIZE is in bytes, "-" for a folder. ATTRIBUTES are five letters, "-" where not set:
  d folder, r read-only, h hidden, s system (a file from a disc's earlier session),
  a archive (a file); any other bits follow as "+" and 8 hex digits.
  A PATH that ends in "/" stands for what the folder holds, as with rsync: its files
  and folders go to the layout's root ("docs/" copies docs' contents, "docs" the
  folder docs itself).
  --on-clash=POLICY  how to answer when a name is taken in the layout, or is too long
                     or not allowed:
                       skip       leave the file or folder out (default)
                       overwrite  replace the entry of that name (a name that is not
                                  allowed is skipped)
                       rename     take a new name: name~1.ext, then name~2.ext, ...
                                  (in a name that is not allowed, * / \ : ; ? " < > |
                                  and control characters become _; a long name is
                                  cut to make room for the number, its extension
                                  kept; after 9 new names refused for one file: skip)
                       ask        ask at the terminal: type a button's number or the
                                  start of its text (skip when there is no terminal)
  --exclude GLOB     leave out the files and folders that GLOB matches, by their name
                     alone or by their path below the PATH named (a PATH itself by its
                     name); may be given more than once. "*", "?" and [...] as in the
                     shell, never matching a "/"; a GLOB ending in "/" matches folders
                     only. Examples: '*.o' (at any depth), 'build/' (every folder named
                     build), 'src/*.tmp' (in the folder src of the PATH). What is left
                     out this way is what was asked: it does not count as skipped
  --summary          print only the number of folders, of files and the bytes of the
                     files, one "NAME<tab>NUMBER" a line: folders, files, bytes
  --disc             start the layout from the disc in recorder N as the plug-in's
                     new layout does with "continue the last session" ticked: its last
                     session is read and listed (files from the disc have attribute s),
                     with any PATHs copied in on top. A disc that cannot be read (blank,
                     no ISO 9660 volume, a sector unreadable) gets the plug-in's box and
                     exit status 1, after the listing of what was read
  -d N               the recorder for --disc: 0 (default) is the first
  Exit status: see below (3: something was skipped or refused, and the listing is
  of the rest). The plug-in's boxes and questions, and the answers given, are printed
  on standard error.

Exit status of image, burn and ls:
  0  everything asked for was written (burnt, listed)
  1  nothing was written: the write failed or was cancelled (Ctrl+C, a disc check
     answered Cancel), or every PATH was left out; FILE is left as it was
  2  a bad command line, a PATH that does not exist or no such recorder among them:
     checked before anything is opened or written
  3  written, but not everything: an item was skipped or refused while copying in,
     or files changed while they were read (each is named on standard error)
  4  (burn --verify) written, but the disc read back differs from what was sent, or
     a block of it could not be read back; the first bad block and its file are named
  Notes after the write (an image file left out of its own image, a label
  shortened, damaged settings) are printed and do not change the status.
  info and help: 0 done, 1 failed, 2 bad command line.
)";
  // The examples name the program as it was called.
  for (size_t at = text.find("PROGRAM "); at != std::string::npos;
       at = text.find("PROGRAM ", at)) {
    text.replace(at, 7, program_name_);
    at += program_name_.size();
  }
  if (only == nullptr) {
    stream << text;
    return;
  }
  // The parts of the text, each starting at the first column after an empty line: a
  // command's own (its usage lines start with its name), and the exit statuses.
  std::vector<std::string> parts;
  for (size_t at = 1; at < text.size();) {
    size_t end = text.find("\n\n", at);
    while (end != std::string::npos && end + 2 < text.size() && text[end + 2] == ' ') {
      end = text.find("\n\n", end + 2);
    }
    end = end == std::string::npos ? text.size() : end + 1;
    parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  const auto part_of = [&](const std::string& name) {
    for (const std::string& part : parts) {
      if (part.rfind(name + " ", 0) == 0 || part.rfind(name + "\n", 0) == 0) return part;
    }
    return std::string();
  };
  const std::string own = part_of(only->name);
  if (own.empty()) {
    stream << "Usage: " << program_name_ << ' ' << only->name
           << (*only->synopsis ? std::string(" ") + only->synopsis : "") << "\n  "
           << only->summary << '\n';
    return;
  }
  stream << own;
  // A burn takes the image's options: they are told once, under image.
  if (std::string(only->name) == "burn") {
    const std::string image = part_of("image");
    const size_t first = image.find("\n  --label");  // after -o FILE, which a burn has not
    const size_t after = image.find("\n  Without -q");
    if (first != std::string::npos && after != std::string::npos) {
      stream << "\n  The image options, as for image:" << image.substr(first, after - first) << '\n';
    }
  }
  const std::string statuses = part_of("Exit status of image, burn and ls:");
  const std::string statuses_title = statuses.substr(0, statuses.find('\n'));
  if (statuses_title.find(std::string(" ") + only->name) != std::string::npos) {
    stream << '\n' << statuses;
  }
}


int BatchCommands::usage_error(const std::string& problem) {
  front_end_.flush_progress();
  err_ << kProgram << ": " << problem << "\n\n";
  print_usage(err_, false);
  return 2;
}

int BatchCommands::no_console() {
  error("this build has no interactive console; give one of the commands that " +
        program_name_ + " --help lists");
  return kExitUsage;
}

void BatchCommands::error(const std::string& message) {
  front_end_.flush_progress();
  err_ << kProgram << ": " << message << '\n';
}

bool BatchCommands::load_plugin(PluginHost& host) {
  std::string reason;
  if (host.load_module(plugin_path(), &reason)) return true;
  const bool defaulted =
      plugin_option_.empty() && platform::environment("ORTOLAN_PLUGIN").empty();
  error("cannot load the plug-in: " + reason +
        (defaulted ? " (choose one with --plugin PATH or ORTOLAN_PLUGIN)" : ""));
  return false;
}

int BatchCommands::with_plugin(const std::function<int(PluginHost&)>& run) {
  PluginHost host(front_end_);
  if (!load_plugin(host)) return 1;
  const int status = run(host);
  host.unload();
  report_protocol_errors(host);
  return status;
}

void BatchCommands::report_protocol_errors(const PluginHost& host) {
  for (const std::string& problem : host.protocol_errors()) {
    error("warning: the plug-in misused the host: " + problem);
  }
}

int BatchCommands::version(const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("version takes no arguments");
  front_end_.flush_progress();
  out_ << platform::path_split(program_name_).name << ' ' << kVersion << '\n';
  return 0;
}

void BatchCommands::set_program_name(std::string name) {
  if (name.empty()) return;
  program_name_ = std::move(name);
  front_end_.set_help_command(program_name_ + " help");
}

int BatchCommands::ls(const std::vector<std::string>& args) {
  LsOptions options;
  std::string problem;
  if (!parse_ls_arguments(args, &options, &problem)) return usage_error(problem);
  std::string name;
  if (options.disc && !find_recorder(options.drive, &name)) return kExitUsage;
  if (options.on_clash == ClashPolicy::kAsk && !terminal_set_) {
    set_terminal(controlling_terminal_question());
  }
  return with_plugin([&](PluginHost& host) {
    return run_ls(host, options, front_end_, out_, err_, terminal_);
  });
}

int BatchCommands::image(const std::vector<std::string>& args) {
  ImageOptions options;
  std::string problem;
  if (!parse_image_arguments(args, &options, &problem)) return usage_error(problem);
  if (options.on_clash == ClashPolicy::kAsk && !terminal_set_) {
    set_terminal(controlling_terminal_question());
  }
  front_end_.set_quiet(options.quiet);
  return with_plugin([&](PluginHost& host) {
    return run_image(host, options, front_end_, err_, terminal_, progress_sources_);
  });
}

bool BatchCommands::find_recorder(int number, std::string* name) {
  const RecorderProbe probe = probe_recorders(folder_of(plugin_path()));
  front_end_.flush_progress();
  if (!recorder_offered(probe, number, err_)) return false;
  *name = recorder_name(probe, number);
  return true;
}

int BatchCommands::burn(const std::vector<std::string>& args) {
  BurnOptions options;
  std::string problem;
  if (!parse_burn_arguments(args, &options, &problem)) return usage_error(problem);
  std::string name;
  if (!find_recorder(options.recorder, &name)) return kExitUsage;
  // The disc check's questions are asked only of someone typing at a terminal (or of the
  // terminal a caller set). Not when continuing a disc: its next session refers to files
  // where they lie on that disc, so another disc inserted instead would get a broken one.
  const bool typing =
      (platform::stream_is_terminal(platform::STANDARD_INPUT) || terminal_set_) &&
      !options.continue_disc;
  if ((options.image.on_clash == ClashPolicy::kAsk || typing) && !terminal_set_) {
    set_terminal(controlling_terminal_question());
  }
  front_end_.set_quiet(options.image.quiet);
  return with_plugin([&](PluginHost& host) {
    return run_burn(host, options, name, front_end_, err_, terminal_,
                    typing ? terminal_ : nullptr);
  });
}

int BatchCommands::erase(const std::vector<std::string>& args) {
  EraseOptions options;
  std::string problem;
  if (!parse_erase_arguments(args, &options, &problem)) return usage_error(problem);
  std::string name;
  if (!find_recorder(options.recorder, &name)) return kExitUsage;
  return with_plugin([&](PluginHost& host) {
    return run_erase(host, options, name, front_end_, err_);
  });
}

}  // namespace host

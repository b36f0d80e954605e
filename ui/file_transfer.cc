// Making folders, copying local files and folders in and deleting entries, with the
// questions and boxes on the way.
#include "ui/file_transfer.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "base/text_fit.h"
#include "platform/ahead_worker.h"
#include "platform/files.h"
#include "platform/helper_thread.h"
#include "platform/paths.h"
#include "tree/folder_lister.h"
#include "tree/image_tree.h"
#include "tree/local_entries.h"
#include "tree/long_names.h"
#include "tree/source_refusal.h"
#include "ui/panel_browsing.h"
#include "ui/prompts.h"
#include "ui/warning_boxes.h"

namespace ortolan {

namespace {

// Set by the answers "overwrite all" and "skip all"; live for one PutFiles.
bool overwrite_all = false;
bool skip_all = false;

// Identities of the local folders being walked, outermost first: a link back to one of
// them is refused instead of walked forever.
std::vector<FolderIdentity> walk_stack;

// The threads that examine files while a copy's walks add them; none outside a copy. Each
// file is a system call that costs about as much as adding it: two helpers keep up with the
// walk, which lists the folders and adds the files on its own thread.
constexpr size_t WALK_HELPERS = 2;
platform::HelperThread* walk_helpers[WALK_HELPERS] = {};
// The thread that lists the folders ahead of the walk (FolderLister).
platform::HelperThread* walk_lister_thread = nullptr;

// The walk's helpers, as the workers that examine files take them.
std::vector<platform::HelperThread*> walk_helper_list() {
  return std::vector<platform::HelperThread*>(std::begin(walk_helpers), std::end(walk_helpers));
}

// How adding one file ended.
enum FileOutcome {
  FILE_ADDED,
  FILE_UNREADABLE,       // message shown, skipped
  FILE_SKIPPED_CLASH,    // skipped at the clash prompt
  FILE_SKIPPED_NAME,     // skipped at the name prompt
  FILE_CANCEL_CLASH,     // cancelled at the clash prompt
  FILE_CANCEL_NAME,      // cancelled at the name prompt
  FILE_FAILED,           // another status ended the operation (in last_status)
};

std::string join_path(const std::string& folder, const std::string& name) {
  return platform::path_join(folder, name);
}

// The box for a local file or folder that cannot be read: its path, why (the status
// detail, when one was set) and one button.
void show_unreadable(const std::string& path) {
  const std::string line = fit_text(path.c_str(), plugin_state.console_width * 3 / 2);
  const std::string detail = take_status_detail();
  std::vector<const char*> lines = {PLUGIN_NAME, get_msg(STATUS_SOURCE_UNREADABLE), line.c_str()};
  if (!detail.empty()) lines.push_back(detail.c_str());
  lines.push_back(get_msg(MSG_OK));
  show_message(MESSAGE_WARNING | MESSAGE_LOWER, nullptr, lines.data(),
               static_cast<int>(lines.size()), 1);
}

// A local folder that cannot be walked is refused as an unreadable file is: its box, and
// the copy goes on without it (-1, skipped). A copy that may not ask stops at it (5).
int32_t refuse_folder(const std::string& path, const std::string& detail) {
  if (progress_state.op_mode != 0) return set_status(STATUS_SOURCE_UNREADABLE);
  set_status_detail(detail);
  show_unreadable(path);
  return set_status(STATUS_SKIPPED);
}

// Adds the local file `full_path` to image_tree.current_dir as `name` (its long name, which may differ
// from the file's own bytes), asking about names that are taken or not allowed.
// `prompt_text` is what the clash prompt shows. `listing`, when
// given, is the open local folder that holds the file; `measured`, the file's status as
// just examined (a later attempt, after a prompt, examines it afresh).
FileOutcome add_one_file(const std::string& full_path, const std::string& name,
                         const std::string& prompt_text,
                         platform::DirectoryListing* listing = nullptr,
                         const platform::FileStatus* measured = nullptr, bool link = false) {
  int32_t status = add_file_named(listing, full_path, name, measured, link);
  if (status == STATUS_OK) return FILE_ADDED;
  std::string tried = name;  // the name the last attempt asked for
  while (status != STATUS_OK) {
    if (progress_state.op_mode != 0) return FILE_FAILED;
    int answer;
    bool clash = false;  // asked with the clash prompt (else with the name prompt)
    switch (status) {
      case STATUS_SOURCE_UNREADABLE:
        set_status_detail(source_refusal(full_path));
        show_unreadable(full_path);
        return FILE_UNREADABLE;
      case STATUS_NAME_TAKEN:
        if (const ImageNode* taken = find_child(image_tree.current_dir, tried);
            taken != nullptr && taken->is_directory()) {
          // A file never replaces a folder and everything in it: no overwrite is offered,
          // whatever was answered before, and the file is not taken.
          answer = name_prompt(prompt_text.c_str(), STATUS_FOLDER_IN_THE_WAY);
          break;
        }
        clash = true;
        answer = overwrite_all ? ANSWER_OVERWRITE
                 : skip_all    ? ANSWER_SKIP
                               : clash_prompt(prompt_text.c_str());
        break;
      case STATUS_NAME_TOO_LONG:
      case STATUS_BAD_CHARACTER:
        answer = name_prompt(full_path.c_str(), status);
        break;
      default:
        return FILE_FAILED;
    }
    switch (answer) {
      case ANSWER_OVERWRITE_ALL:
        overwrite_all = true;
        [[fallthrough]];
      case ANSWER_OVERWRITE: {
        // The entry being replaced is not reported as removed.
        const ProgressHook hook = progress_state.hook;
        set_progress_hook(nullptr);
        delete_entry(name.c_str());
        set_progress_hook(hook);
        status = add_file_named(listing, full_path, name, nullptr, link);
        tried = name;
        break;
      }
      case ANSWER_RENAME: {
        std::string new_name;
        if (input_dialog(PLUGIN_NAME, get_msg(MSG_NEW_NAME_PROMPT), name, &new_name, nullptr)) {
          status = link ? add_link_named(full_path, new_name)
                        : add_file(full_path.c_str(), new_name.c_str());
          tried = new_name;
        }
        break;  // cancelled: ask again
      }
      case ANSWER_SKIP_ALL:
        skip_all = true;
        [[fallthrough]];
      case ANSWER_SKIP:
        set_status(STATUS_SKIPPED);
        return clash ? FILE_SKIPPED_CLASH : FILE_SKIPPED_NAME;
      case ANSWER_CANCEL:
        set_status(STATUS_CANCEL_ALL);
        return clash ? FILE_CANCEL_CLASH : FILE_CANCEL_NAME;
      default:
        break;  // ask again
    }
  }
  return FILE_ADDED;
}

// What a file's outcome means for the folder walk: 0 go on, else end with it.
int32_t walk_result(FileOutcome outcome) {
  switch (outcome) {
    case FILE_CANCEL_CLASH:
    case FILE_CANCEL_NAME:
      return STATUS_CANCEL_ALL;
    case FILE_FAILED:
      return last_status != STATUS_OK ? last_status : STATUS_NO_MEMORY;
    default:
      return STATUS_OK;
  }
}

// Makes (or finds) the folder `name` in image_tree.current_dir (one name: with Unix names a '\\' is
// part of it), asking about names that are not allowed. 0 with *made set; -1 skipped; -2
// cancelled; or a status.
int32_t make_folder_entry(std::string name, ImageNode** made) {
  const auto make = [&](const std::string& each) { return make_local_folder(each, made); };
  int32_t status = make(name);
  while (status != STATUS_OK) {
    if (progress_state.op_mode != 0 || status <= STATUS_NOT_FOUND) return status;
    if (status != STATUS_NAME_TAKEN && status != STATUS_NAME_TOO_LONG &&
        status != STATUS_BAD_CHARACTER) {
      return status;
    }
    switch (name_prompt(name.c_str(), status)) {
      case ANSWER_RENAME: {
        std::string new_name;
        if (input_dialog(PLUGIN_NAME, get_msg(MSG_NEW_NAME_PROMPT), name, &new_name, nullptr)) {
          name = new_name;
          status = make(name);
        }
        break;
      }
      case ANSWER_SKIP:
        return STATUS_SKIPPED;
      case ANSWER_CANCEL:
        return STATUS_CANCEL_ALL;
      default:
        break;
    }
  }
  return *made != nullptr ? STATUS_OK : set_status(STATUS_NOT_FOUND);
}

// The lister of the folder being copied in; none outside a copy.
FolderLister* folder_lister = nullptr;

int32_t add_folder_walk(const std::string& path, const std::string& name);

// Adds the entries of the local folder `path`, open as `opened`, to current_dir; closes it.
// `listed`, when given, holds its entries as the lister read them.
int32_t add_folder_contents(const std::string& path, platform::DirectoryListing* opened,
                            ListedFolder* listed) {
  std::vector<LocalEntry> own_entries;
  std::vector<const LocalEntry*> own_sorted;
  // With Unix names, symbolic links are kept as links; otherwise followed.
  if (listed == nullptr) read_local_folder(opened, !unix_names, &own_entries, &own_sorted);
  const std::vector<const LocalEntry*>& sorted = listed != nullptr ? listed->sorted : own_sorted;
  // A walk too deep to keep the listing open examines each file by its path as it adds it.
  if (listed != nullptr && walk_stack.size() >= MAX_OPEN_LISTINGS) listed->measurer.reset();
  platform::DirectoryListing* listing = kept_listing(walk_stack.size(), opened);
  // The regular files are examined ahead on the helpers, while they are added in order: from
  // when the lister listed the folder, or from now.
  std::optional<Measurer> own_measurer;
  std::vector<const LocalEntry*> own_files;
  if (listed == nullptr) {
    own_files = regular_files(sorted);
    start_measurer(own_measurer, listing, own_files, walk_helper_list());
  }
  std::optional<Measurer>& measurer = listed != nullptr ? listed->measurer : own_measurer;
  size_t file_task = 0;
  int32_t result = STATUS_OK;
  // Each entry's local path: the folder's path with its separator, then the name, in one
  // string whose storage is kept from entry to entry.
  const std::string prefix = join_path(path, "");
  std::string full;
  for (const LocalEntry* sorted_entry : sorted) {
    const LocalEntry& entry = *sorted_entry;
    full.assign(prefix).append(entry.name);
    if (entry.kind == platform::FILE_DIRECTORY) {
      result = add_folder_walk(full, entry.name);
      if (result == STATUS_SKIPPED) result = STATUS_OK;
      if (result != STATUS_OK) break;
      continue;
    }
    if (progress_state.op_mode == 0) {
      const char* lines[] = {get_msg(MSG_ADDING_TITLE), fit_text(full.c_str(), plugin_state.console_width * 3 / 2)};
      show_message(0, nullptr, lines, 2, 0);
    }
    const platform::FileStatus* measured = nullptr;
    if (measurer && entry.kind == platform::FILE_REGULAR) {
      const MeasuredEntry& slot = measurer->take(file_task);
      if (slot.readable) measured = &slot.status;
    }
    result = walk_result(add_one_file(full, long_name_of_local(entry.name), full, listing,
                                      measured, entry.kind == platform::FILE_LINK));
    if (measurer && entry.kind == platform::FILE_REGULAR) measurer->release(file_task++);
    if (result != STATUS_OK) break;
  }
  measurer.reset();
  platform::directory_close(listing);
  return result;
}

int32_t add_folder_walk(const std::string& path, const std::string& name) {
  if (!image_tree.exists) return set_status(STATUS_NO_TREE);
  if (path.empty()) return set_status(STATUS_NO_NAME);
  // The lister's results, or the same calls made here.
  std::unique_ptr<ListedFolder> listed =
      folder_lister != nullptr ? folder_lister->take(path) : nullptr;
  platform::FileStatus local;
  errno = 0;
  const bool examined =
      listed != nullptr ? (errno = listed->error, local = listed->status, listed->examined)
                        : platform::file_status(path.c_str(), &local);
  if (!examined) return refuse_folder(path, folder_refusal(path, errno));
  if (local.kind != platform::FILE_DIRECTORY) return refuse_folder(path, source_refusal(path));
  const bool loops = std::any_of(walk_stack.begin(), walk_stack.end(), [&](const auto& id) {
    return id.device == local.device && id.inode == local.inode;
  });
  // A link back to a folder being walked.
  if (loops) return refuse_folder(path, folder_loop_refusal(path));
  // A folder that cannot be listed is refused before it is made in the layout: its files
  // would be missing from it without a word.
  platform::DirectoryListing* listing = nullptr;
  if (listed != nullptr) {
    listing = std::exchange(listed->listing, nullptr);
    errno = listed->error;
  } else {
    listing = platform::directory_open(path.c_str());
  }
  if (listing == nullptr) return refuse_folder(path, folder_refusal(path, errno));

  ImageNode* const saved_dir = image_tree.current_dir;
  ImageNode* folder = nullptr;
  int32_t result = make_folder_entry(long_name_of_local(name), &folder);
  if (result == STATUS_OK) {
    // What Unix readers see of the folder: the local one's owner, access bits and time.
    folder->mode = local.permissions;
    folder->owner = local.owner;
    folder->group = local.group;
    record_date_from_unix_ms(local.modified_unix_ms, folder->recorded_date);
    image_tree.current_dir = folder;
    walk_stack.push_back({local.device, local.inode});
    result = add_folder_contents(path, listing, listed.get());
    walk_stack.pop_back();
  } else {
    platform::directory_close(listing);
  }
  image_tree.current_dir = saved_dir;
  return set_status(result);
}

// The last component of a local path.
std::string last_component(const std::string& path) { return platform::path_split(path).name; }

}  // namespace

int32_t add_folder(const std::string& path) {
  if (walk_lister_thread == nullptr) return add_folder_walk(path, last_component(path));
  // With Unix names, symbolic links are kept as links; otherwise followed.
  FolderLister lister(path, !unix_names, *walk_lister_thread, walk_helper_list());
  folder_lister = &lister;
  const int32_t status = add_folder_walk(path, last_component(path));
  folder_lister = nullptr;
  return status;
}

int make_directory(PanelHandle panel, char* name, int op_mode) {
  enter_instance(panel);
  int result = 1;
  std::string text = name != nullptr ? name : "";
  bool confirmed = true;
  if (op_mode == 0) {
    confirmed = input_dialog(PLUGIN_NAME, get_msg(MSG_NEW_FOLDER_PROMPT), text, &text, nullptr);
    if (confirmed && name != nullptr && text.size() < MAKE_DIRECTORY_NAME_SIZE) {
      text.copy(name, text.size());
      name[text.size()] = '\0';
    }
  }
  if (confirmed) {
    const int32_t status = make_dir_path(text.c_str());
    if (status != STATUS_OK) {
      if (!quiet_mode(op_mode)) show_warning(status);
      result = 0;
    }
  }
  leave_instance(panel);
  return set_status(result);
}

int put_files(PanelHandle panel, PluginPanelItem* items, int item_count, int move, int op_mode) {
  enter_instance(panel);
  progress_state.saved_screen = nullptr;
  int result = 0;
  if (move != 0) {
    set_status(STATUS_MOVE_UNSUPPORTED);
    if (!quiet_mode(op_mode)) show_warning(STATUS_MOVE_UNSUPPORTED);
    leave_instance(panel);
    return set_status(0);
  }
  progress_state.saved_screen = save_whole_screen();
  overwrite_all = false;
  skip_all = false;
  progress_state.op_mode = op_mode;
  const std::string folder = platform::current_directory();
  std::optional<platform::HelperThread> helpers[WALK_HELPERS];
  std::optional<platform::HelperThread> lister_thread;
  for (int i = 0; i < item_count && image_tree.current_dir != nullptr; ++i) {
    PluginPanelItem& item = items[i];
    item.FindData.FileName[sizeof item.FindData.FileName - 1] = '\0';
    const std::string name = item.FindData.FileName;
    const std::string full = join_path(folder, name);
    item.Flags &= ~PANEL_ITEM_SELECTED;
    // With Unix names a symbolic link goes in as the link it is, wherever it leads.
    platform::FileStatus link_status;
    std::string target;
    const bool link = unix_names && platform::link_status(full.c_str(), &link_status, &target);
    if ((item.FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
      // The helper threads serve every folder of this copy, started with the first.
      if (!helpers[0]) {
        for (size_t h = 0; h < WALK_HELPERS; ++h) walk_helpers[h] = &helpers[h].emplace();
        walk_lister_thread = &lister_thread.emplace();
      }
      const int32_t status = add_folder(full);
      if (status != STATUS_OK) item.Flags |= PANEL_ITEM_SELECTED;
      if (status == STATUS_CANCEL_ALL) break;
      if (status > 0) {
        if (!quiet_mode(op_mode)) show_warning(status);
        break;
      }
      continue;
    }
    const std::string long_name = long_name_of_local(name);
    const FileOutcome outcome = add_one_file(full, long_name, long_name, nullptr, nullptr, link);
    if (outcome == FILE_UNREADABLE || outcome == FILE_SKIPPED_NAME ||
        outcome == FILE_CANCEL_NAME) {
      item.Flags |= PANEL_ITEM_SELECTED;
    }
    if (outcome == FILE_CANCEL_CLASH) {
      result = -2;
      break;
    }
    if (outcome == FILE_CANCEL_NAME || outcome == FILE_FAILED) break;
  }
  for (platform::HelperThread*& each : walk_helpers) each = nullptr;
  walk_lister_thread = nullptr;
  leave_instance(panel);
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = nullptr;
  return set_status(result);
}

int delete_files(PanelHandle panel, PluginPanelItem* items, int item_count, int op_mode) {
  enter_instance(panel);
  progress_state.saved_screen = nullptr;
  int result = 1;
  if (op_mode != OP_MODE_SILENT) {
    const char* lines[] = {PLUGIN_NAME, get_msg(MSG_DELETE_QUESTION), get_msg(MSG_DELETE_YES),
                           get_msg(MSG_DELETE_NO)};
    if (show_message(0, nullptr, lines, 4, 2) != 0) result = 0;
  }
  if (result == 1) {
    progress_state.op_mode = op_mode;
    progress_state.saved_screen = save_whole_screen();
    for (int i = 0; i < item_count; ++i) {
      PluginPanelItem& item = items[i];
      item.FindData.FileName[sizeof item.FindData.FileName - 1] = '\0';
      if (plugin_state.instance_count > 1 && (item.FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        lift_other_instance(panel, item.FindData.FileName);
      }
      const int32_t status = delete_entry(item.FindData.FileName);
      if (status != STATUS_OK) {
        if (!quiet_mode(op_mode)) show_warning(status);
        result = 0;
        break;
      }
    }
    restore_saved_screen(progress_state.saved_screen);
    progress_state.saved_screen = nullptr;
  }
  leave_instance(panel);
  return set_status(result);
}

}  // namespace ortolan

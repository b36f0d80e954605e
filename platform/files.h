// Files and folders of the local file system. Paths are byte strings as the system takes
// them; nothing here cuts a path to a fixed length. A function that fails leaves the
// system's reason in errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum FileKind : int {
  FILE_MISSING = 0,    // nothing there, or it cannot be examined
  FILE_REGULAR = 1,
  FILE_DIRECTORY = 2,
  FILE_OTHER = 3,      // FIFO, socket, device
  FILE_LINK = 4,       // a symbolic link, where one is asked for as itself
};

struct FileStatus {
  int kind;                 // FileKind
  uint64_t size;            // regular files: bytes
  int64_t modified_unix_ms; // last write, ms since 1970-01-01 UTC
  uint64_t device;          // identity of the file: device and inode numbers
  uint64_t inode;
  uint32_t permissions;     // the access bits (rwx for owner, group, others; set-id, sticky)
  uint32_t owner;           // user and group numbers of the file's owner
  uint32_t group;
};

// Examines `path`, following symbolic links. Returns false (kind FILE_MISSING) when it
// does not exist or cannot be examined.
bool file_status(const char* path, FileStatus* status);

struct File;

// Opens a regular file for reading. Never blocks: a FIFO or device is refused (null).
File* file_open_read(const char* path);

// Creates (or truncates) a file for writing, readable and writable by its owner only when
// `owner_only` (an existing file is narrowed too), else with the usual permissions.
// Returns null on failure; never blocks (a FIFO without a reader fails).
File* file_create(const char* path, bool owner_only);

// Creates a file for writing in `folder` that has no name: it vanishes when it is closed,
// or when the process ends however it ends, unless file_link names it first. Null when the
// folder's file system cannot make such files, or the folder cannot be written.
File* file_create_unnamed(const char* folder);

// Gives a file made by file_create_unnamed the name `path`, which must be free. False on
// failure.
bool file_link(File* file, const char* path);

// Creates a file for writing at `path`, which must be free: anything there, a dangling
// symbolic link included, makes it fail with EEXIST (nothing is followed or truncated).
// Permissions as file_create's without `owner_only`. Null on failure.
File* file_create_new(const char* path);

// Whether anything is at `path` itself: a symbolic link counts, whether or not the file it
// names exists. False with errno (ENOENT when the name is free).
bool path_taken(const char* path);

// Whether the process may open the existing file `path` for writing, as open would decide
// (the superuser may write any file). False with errno (EACCES, EROFS, ...) when not.
bool file_writable(const char* path);

// Gives the open file the owner and group that `of` records. True when the file has that
// owner afterwards; only the superuser can give a file away. A group that cannot be given is
// left as it is.
bool file_take_owner(File* file, const FileStatus& of);

// When writing to `path` means writing to a descriptor the process holds already
// ("/dev/stdout", "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N", or a symbolic link that
// leads to one of them): N. Otherwise -1.
int descriptor_named_by(const char* path);

// A file that writes to a copy of the process's descriptor `fd`, from where that
// descriptor stands; closing it leaves `fd` open. Null (errno) when `fd` is not open for
// writing.
File* file_write_descriptor(int fd);

// Examines a regular file that the process may read, without opening it. False (and
// *status FILE_MISSING, or of the file's kind) when it is missing, not a regular file or not
// readable.
bool readable_file_status(const char* path, FileStatus* status);

// Opens a file to read it from start to end, never blocking, with no further check: what
// is not a regular file reads as an error. The fastest way to stream a file known to be
// regular.
File* file_open_stream(const char* path);

// Examines an open file, as file_status does a path.
bool file_status_of(File* file, FileStatus* status);

// Reads up to `size` bytes; returns the count read (0 at the end), or -1 on an error.
// Retries interrupted reads; a short count means the end was reached.
int64_t file_read(File* file, void* buffer, size_t size);

// Writes all `size` bytes; returns false on an error (disk full included).
bool file_write(File* file, const void* data, size_t size);

// Flushes the file's data to the storage device; returns false on an error.
bool file_sync(File* file);

// Closes the file; returns false when a delayed write error surfaced. Null is ignored.
bool file_close(File* file);

// Gives the open file the access bits `permissions` (as FileStatus holds them); false on
// failure.
bool file_set_permissions(File* file, uint32_t permissions);

// Where writing to `path` lands: a symbolic link at `path` is followed to the file it names
// (which need not exist), link after link; other paths come back as they are. Empty when
// the links go round in a circle or too deep.
std::string link_destination(const char* path);

// Renames `from` over `to` atomically; returns false on failure.
bool file_rename(const char* from, const char* to);

// Removes a file; returns false on failure.
bool file_remove(const char* path);

// Flushes the folder's entries (a rename into it) to the storage device.
bool directory_sync(const char* path);

// Creates the folder and any missing parents with `mode` bits for new folders.
// Returns true when the folder exists afterwards.
bool make_directories(const char* path, unsigned mode);

// Entries of a folder, in the order the file system gives them, "." and ".." left out.
struct DirectoryListing;
DirectoryListing* directory_open(const char* path);
// Next entry's name and kind (symbolic links followed; a dangling link, or an entry that
// cannot be examined, is FILE_MISSING); false at the end.
bool directory_next(DirectoryListing* listing, std::string* name, int* kind);
// directory_next that reports a symbolic link as FILE_LINK, without following it, unless
// `follow_links`. (Windows: no links; the same as directory_next.)
bool directory_next_entry(DirectoryListing* listing, std::string* name, int* kind,
                          bool follow_links);
void directory_close(DirectoryListing* listing);

// The symbolic link `path` itself, not followed: its owner, access bits and last write into
// *status (kind FILE_LINK) and the path it holds into *target, as it holds it. False, with
// errno, when it is no link or cannot be read (Windows: never a link, EINVAL).
bool link_status(const char* path, FileStatus* status, std::string* target);
// Opens the entry `name` of the listed folder as file_open_read does, without looking the
// folder's path up again.
File* directory_open_file(DirectoryListing* listing, const char* name);
// Examines the entry `name` of the listed folder as readable_file_status does.
bool directory_readable_file_status(DirectoryListing* listing, const char* name,
                                    FileStatus* status);

// A folder held open so that its files are found without looking its path up again.
struct Folder;
// Null when the folder cannot be opened.
Folder* folder_open(const char* path);
void folder_close(Folder* folder);
// readable_file_status and file_open_stream for the entry `name` of the folder.
bool folder_readable_file_status(Folder* folder, const char* name, FileStatus* status);
File* folder_open_stream(Folder* folder, const char* name);

// The process's current folder (empty on failure) and changing it.
std::string current_directory();
bool set_current_directory(const char* path);

// `path` made absolute against the current folder, "." and ".." taken away by their text
// (no links resolved); empty for an empty path.
std::string full_path(const char* path);

// The system's text for an errno value, e.g. "Permission denied".
std::string system_reason(int error_number);

// The user's home folder: $HOME, else the password database's entry; empty when neither.
std::string home_directory();

}  // namespace platform

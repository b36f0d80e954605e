// Files on Windows through the wide API. Paths are in the console's OEM code page with '\' or
// '/' as separators; paths this layer hands out are the system's own, with '\'. Windows has
// no files without a name: file_create_unnamed makes a hidden file that is marked for
// deletion from the start, so that the system removes it when its handle closes, however
// the process ends, until file_link takes the mark away and names it. file_rename puts an
// image in its target's place with ReplaceFileW (or MoveFileExW for a new target), both
// writing through to the disk.
#include "platform/files.h"

#include <cerrno>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace platform {

struct File {
  HANDLE handle;
  std::wstring doomed_name;  // file_create_unnamed's: the name it has until file_link
};

struct DirectoryListing {
  std::string folder;
  HANDLE find;
  WIN32_FIND_DATAW entry;
  bool entry_pending;
};

struct Folder {
  std::string path;
};

namespace {

using win32::from_wide;
using win32::set_errno_from_last_error;
using win32::to_wide;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string join(const std::string& folder, const char* name) {
  return path_join(folder, name);
}

int64_t unix_ms_of(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000) - INT64_C(11644473600000);
}

void fill_status(const BY_HANDLE_FILE_INFORMATION& info, DWORD file_type, FileStatus* status) {
  *status = FileStatus{};
  if (file_type != FILE_TYPE_DISK) {
    status->kind = FILE_OTHER;
    return;
  }
  const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  status->kind = folder ? FILE_DIRECTORY : FILE_REGULAR;
  status->size = folder ? 0 : (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status->modified_unix_ms = unix_ms_of(info.ftLastWriteTime);
  status->device = info.dwVolumeSerialNumber;
  status->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // Windows has no access bits: a read-only file reads as one nobody may write.
  const bool read_only = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  status->permissions = folder ? 0755 : read_only ? 0444 : 0644;
}

bool status_of_handle(HANDLE handle, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_DISK && !GetFileInformationByHandle(handle, &info)) {
    set_errno_from_last_error();
    *status = FileStatus{};
    return false;
  }
  fill_status(info, type, status);
  return true;
}

HANDLE open_handle(const char* path, DWORD access, DWORD disposition, DWORD flags) {
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CreateFileW(to_wide(path).c_str(), access, SHARE_ALL, nullptr, disposition,
                              flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) set_errno_from_last_error();
  return handle;
}

File* wrap(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? nullptr : new File{handle, {}};
}

// Opens a regular file for reading; anything else (a folder, a device) is refused.
File* open_regular(const char* path, DWORD flags) {
  if (fault_should_fail(FAULT_FILE_OPEN)) {
    errno = EACCES;
    return nullptr;
  }
  HANDLE handle = open_handle(path, GENERIC_READ, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  FileStatus status{};
  if (!status_of_handle(handle, &status) || status.kind != FILE_REGULAR) {
    CloseHandle(handle);
    errno = status.kind == FILE_DIRECTORY ? EISDIR : EINVAL;
    return nullptr;
  }
  return new File{handle, {}};
}

}  // namespace

bool file_status(const char* path, FileStatus* status) {
  *status = FileStatus{};
  HANDLE handle = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = status_of_handle(handle, status);
  CloseHandle(handle);
  return known;
}

bool file_status_of(File* file, FileStatus* status) {
  if (file == nullptr) {
    *status = FileStatus{};
    errno = EBADF;
    return false;
  }
  return status_of_handle(file->handle, status);
}

File* file_open_read(const char* path) { return open_regular(path, FILE_ATTRIBUTE_NORMAL); }

File* file_open_stream(const char* path) {
  return open_regular(path, FILE_FLAG_SEQUENTIAL_SCAN);
}

bool readable_file_status(const char* path, FileStatus* status) {
  if (!file_status(path, status)) return false;
  if (status->kind != FILE_REGULAR) return false;
  HANDLE handle = open_handle(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

File* file_create(const char* path, bool /*owner_only*/) {
  // Who may read a new file is the folder's inherited access list's to say on Windows.
  if (fault_should_fail(FAULT_FILE_OPEN)) {
    errno = EACCES;
    return nullptr;
  }
  return wrap(open_handle(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
}

namespace {

// Marks the open file for deletion when its last handle closes, or takes the mark away.
bool set_delete_mark(HANDLE handle, bool doomed) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = doomed ? TRUE : FALSE;
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                 sizeof disposition)) {
    return true;
  }
  set_errno_from_last_error();
  return false;
}

}  // namespace

File* file_create_unnamed(const char* folder) {
  if (folder == nullptr || fault_should_fail(FAULT_UNNAMED_FILE)) {
    errno = EOPNOTSUPP;
    return nullptr;
  }
  static std::atomic<unsigned> counter{0};
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = ".~unnamed-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(counter++) + ".tmp";
    const std::wstring path = to_wide(join(folder, name.c_str()).c_str());
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, SHARE_ALL,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      set_errno_from_last_error();
      return nullptr;
    }
    if (!set_delete_mark(handle, true)) {
      // A file system that cannot mark it: no unnamed file there.
      CloseHandle(handle);
      DeleteFileW(path.c_str());
      errno = EOPNOTSUPP;
      return nullptr;
    }
    return new File{handle, path};
  }
  errno = EEXIST;
  return nullptr;
}

bool file_link(File* file, const char* path) {
  if (file == nullptr || file->doomed_name.empty() || path == nullptr || *path == '\0') {
    errno = EINVAL;
    return false;
  }
  if (!set_delete_mark(file->handle, false)) return false;
  const DWORD attributes = GetFileAttributesW(file->doomed_name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(file->doomed_name.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
  }
  if (MoveFileExW(file->doomed_name.c_str(), to_wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
    file->doomed_name.clear();
    return true;
  }
  set_errno_from_last_error();
  // Not named: marked again, so that it still goes with its handle.
  const int error = errno;
  set_delete_mark(file->handle, true);
  errno = error;
  return false;
}

File* file_create_new(const char* path) {
  if (fault_should_fail(FAULT_FILE_OPEN)) {
    errno = EACCES;
    return nullptr;
  }
  return wrap(open_handle(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
}

bool path_taken(const char* path) {
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return false;
  }
  if (GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  set_errno_from_last_error();
  return false;
}

bool file_writable(const char* path) {
  HANDLE handle = open_handle(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

bool file_take_owner(File* /*file*/, const FileStatus& /*of*/) {
  // Files made by this user are this user's; the replaced file's access list stays with
  // its name (ReplaceFileW keeps it).
  return true;
}

int descriptor_named_by(const char* path) {
  // The POSIX names of standard output and standard error: no Windows path looks like
  // them, and they let a caller name a stream where it takes a file's name.
  if (path == nullptr) return -1;
  const std::string name = path;
  if (name == "/dev/stdout" || name == "/dev/fd/1") return 1;
  if (name == "/dev/stderr" || name == "/dev/fd/2") return 2;
  return -1;
}

File* file_write_descriptor(int fd) {
  const DWORD which = fd == 1 ? STD_OUTPUT_HANDLE : fd == 2 ? STD_ERROR_HANDLE : 0;
  HANDLE handle = which != 0 ? GetStdHandle(which) : nullptr;
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    errno = EBADF;
    return nullptr;
  }
  return new File{copy, {}};
}

int64_t file_read(File* file, void* buffer, size_t size) {
  if (fault_should_fail(FAULT_FILE_READ)) {
    errno = EIO;
    return -1;
  }
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file->handle, static_cast<char*>(buffer) + done, chunk, &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer is gone: the end
      set_errno_from_last_error();
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

bool file_write(File* file, const void* data, size_t size) {
  if (fault_should_fail(FAULT_FILE_WRITE)) {
    errno = ENOSPC;
    return false;
  }
  if (file == nullptr) {
    errno = EBADF;
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file->handle, static_cast<const char*>(data) + done, chunk, &put, nullptr)) {
      set_errno_from_last_error();
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    done += put;
  }
  return true;
}

bool file_sync(File* file) {
  if (file == nullptr) {
    errno = EBADF;
    return false;
  }
  if (GetFileType(file->handle) != FILE_TYPE_DISK) return true;
  if (FlushFileBuffers(file->handle)) return true;
  set_errno_from_last_error();
  return false;
}

bool file_close(File* file) {
  if (file == nullptr) return true;
  const bool closed = CloseHandle(file->handle);
  if (!closed) set_errno_from_last_error();
  delete file;
  return closed;
}

bool file_set_permissions(File* file, uint32_t permissions) {
  if (file == nullptr) {
    errno = EBADF;
    return false;
  }
  // The one access bit Windows has: read-only when the owner may not write.
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(file->handle, FileBasicInfo, &info, sizeof info)) {
    set_errno_from_last_error();
    return false;
  }
  if (permissions & 0200) {
    info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  } else {
    info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  }
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (SetFileInformationByHandle(file->handle, FileBasicInfo, &info, sizeof info)) return true;
  set_errno_from_last_error();
  return false;
}

std::string link_destination(const char* path) {
  // Windows resolves its links when the file is opened; the name is where writes land.
  return path != nullptr ? std::string(path) : std::string();
}

bool file_rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) {
    errno = EINVAL;
    return false;
  }
  const std::wstring source = to_wide(from);
  const std::wstring target = to_wide(to);
  // An existing target is replaced keeping its attributes and access list; a new one is
  // moved into place. Both reach the disk before the call returns.
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
      ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr,
                   nullptr)) {
    return true;
  }
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  set_errno_from_last_error();
  return false;
}

bool file_remove(const char* path) {
  if (path != nullptr && DeleteFileW(to_wide(path).c_str())) return true;
  set_errno_from_last_error();
  return false;
}

bool directory_sync(const char* /*path*/) {
  // The renames above write through; a folder has no handle to flush on its own.
  return true;
}

bool make_directories(const char* path, unsigned /*mode*/) {
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return false;
  }
  const std::string whole = path;
  size_t at = 0;
  // A drive ("C:") or a share ("//server/share") is not created.
  if (whole.size() >= 2 && whole[1] == ':') at = 2;
  while (at <= whole.size()) {
    size_t end = whole.find_first_of("/\\", at);
    if (end == std::string::npos) end = whole.size();
    if (end > 0) {
      const std::wstring part = to_wide(whole.substr(0, end).c_str());
      const DWORD attributes = GetFileAttributesW(part.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
          set_errno_from_last_error();
          return false;
        }
      } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && end == whole.size()) {
        errno = ENOTDIR;
        return false;
      }
    }
    at = end + 1;
  }
  return true;
}

DirectoryListing* directory_open(const char* path) {
  if (fault_should_fail(FAULT_DIRECTORY_OPEN)) {
    errno = EACCES;
    return nullptr;
  }
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return nullptr;
  }
  auto listing = new DirectoryListing{path, INVALID_HANDLE_VALUE, {}, false};
  listing->find = FindFirstFileExW(to_wide(join(path, "*").c_str()).c_str(), FindExInfoBasic,
                                   &listing->entry, FindExSearchNameMatch, nullptr, 0);
  if (listing->find == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    delete listing;
    return nullptr;
  }
  listing->entry_pending = true;
  return listing;
}

bool directory_next_entry(DirectoryListing* listing, std::string* name, int* kind,
                          bool /*follow_links*/) {
  return directory_next(listing, name, kind);
}

bool link_status(const char* /*path*/, FileStatus* status, std::string* /*target*/) {
  *status = FileStatus{};
  errno = EINVAL;
  return false;
}

bool directory_next(DirectoryListing* listing, std::string* name, int* kind) {
  if (listing == nullptr) return false;
  for (;;) {
    if (!listing->entry_pending && !FindNextFileW(listing->find, &listing->entry)) {
      // errno 0 at the end of the listing, as readdir leaves it; a reading error's otherwise.
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES) {
        errno = 0;
      } else {
        win32::set_errno_from(error);
      }
      return false;
    }
    listing->entry_pending = false;
    const WIN32_FIND_DATAW& entry = listing->entry;
    const std::string found = from_wide(entry.cFileName, wcslen(entry.cFileName));
    if (found == "." || found == "..") continue;
    *name = found;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      FileStatus status{};
      file_status(join(listing->folder, found.c_str()).c_str(), &status);
      *kind = status.kind;
    } else {
      *kind = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FILE_DIRECTORY : FILE_REGULAR;
    }
    return true;
  }
}

void directory_close(DirectoryListing* listing) {
  if (listing == nullptr) return;
  FindClose(listing->find);
  delete listing;
}

File* directory_open_file(DirectoryListing* listing, const char* name) {
  if (listing == nullptr) return nullptr;
  return file_open_read(join(listing->folder, name).c_str());
}

bool directory_readable_file_status(DirectoryListing* listing, const char* name,
                                    FileStatus* status) {
  *status = FileStatus{};
  if (listing == nullptr) return false;
  return readable_file_status(join(listing->folder, name).c_str(), status);
}

Folder* folder_open(const char* path) {
  FileStatus status{};
  if (!file_status(path, &status)) return nullptr;
  if (status.kind != FILE_DIRECTORY) {
    errno = ENOTDIR;
    return nullptr;
  }
  return new Folder{path};
}

void folder_close(Folder* folder) { delete folder; }

bool folder_readable_file_status(Folder* folder, const char* name, FileStatus* status) {
  *status = FileStatus{};
  return folder != nullptr && readable_file_status(join(folder->path, name).c_str(), status);
}

File* folder_open_stream(Folder* folder, const char* name) {
  return folder != nullptr ? file_open_stream(join(folder->path, name).c_str()) : nullptr;
}

std::string current_directory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::string();
  std::wstring path(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, path.data());
  if (length == 0 || length >= needed) return std::string();
  return from_wide(path.c_str(), length);
}

bool set_current_directory(const char* path) {
  if (path != nullptr && SetCurrentDirectoryW(to_wide(path).c_str())) return true;
  set_errno_from_last_error();
  return false;
}

std::string full_path(const char* path) {
  if (path == nullptr || *path == '\0') return std::string();
  const std::wstring wide = to_wide(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::string();
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::string();
  return from_wide(full.c_str(), length);
}

std::string system_reason(int error_number) { return strerror(error_number); }

std::string home_directory() {
  const wchar_t* names[] = {L"USERPROFILE", L"HOME"};
  for (const wchar_t* name : names) {
    wchar_t value[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    if (length > 0 && length < MAX_PATH * 2) return from_wide(value, length);
  }
  return std::string();
}

}  // namespace platform

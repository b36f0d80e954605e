// Files: thin wrappers over the POSIX calls that retry interrupted and partial transfers,
// refuse to block on FIFOs and devices, and report failures through errno.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/fault_injection.h"

namespace platform {

struct File {
  int fd;
  // What fstat said when the file was opened for reading (files opened for writing
  // change, and are examined afresh).
  bool have_status = false;
  struct stat status {};
};

struct DirectoryListing {
  DIR* dir;
};

namespace {

int kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FILE_REGULAR;
  if (S_ISDIR(mode)) return FILE_DIRECTORY;
  return FILE_OTHER;
}

// Opens `path` without waiting for the other end of a FIFO, then makes the descriptor
// blocking again for ordinary reads and writes.
int open_without_blocking(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool clear_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Failure on a null file.
bool bad_file() {
  errno = EBADF;
  return false;
}

void close_keeping_errno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

namespace {

void fill_status(const struct stat& info, FileStatus* status) {
  status->kind = kind_of(info.st_mode);
  status->size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  status->modified_unix_ms =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  status->device = static_cast<uint64_t>(info.st_dev);
  status->inode = static_cast<uint64_t>(info.st_ino);
  status->permissions = static_cast<uint32_t>(info.st_mode & 07777);
  status->owner = static_cast<uint32_t>(info.st_uid);
  status->group = static_cast<uint32_t>(info.st_gid);
}

}  // namespace

bool file_status(const char* path, FileStatus* status) {
  *status = FileStatus{};
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0) return false;
  fill_status(info, status);
  return true;
}

bool file_status_of(File* file, FileStatus* status) {
  *status = FileStatus{};
  struct stat info {};
  if (file == nullptr) return false;
  if (file->have_status) {
    info = file->status;
  } else if (fstat(file->fd, &info) != 0) {
    return false;
  }
  fill_status(info, status);
  return true;
}

namespace {

// Opens a file for reading by a path relative to `folder_fd` (AT_FDCWD: the current
// folder); -1 on failure. Never blocks: O_NONBLOCK keeps a FIFO from waiting for a writer
// and means nothing for a regular file's reads, so it stays set.
int open_for_reading_at(int folder_fd, const char* path) {
  if (fault_should_fail(FAULT_FILE_OPEN)) {
    errno = EIO;
    return -1;
  }
  int fd;
  do {
    fd = openat(folder_fd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens a regular file for reading; anything else is refused.
File* open_regular_at(int folder_fd, const char* path) {
  const int fd = open_for_reading_at(folder_fd, path);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    close_keeping_errno(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  File* file = new File{fd};
  file->have_status = true;
  file->status = info;
  return file;
}

}  // namespace

File* file_open_read(const char* path) { return open_regular_at(AT_FDCWD, path); }

File* directory_open_file(DirectoryListing* listing, const char* name) {
  if (listing == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  return open_regular_at(dirfd(listing->dir), name);
}

namespace {

// Examines a regular file the caller may read, by a path relative to `folder_fd`, without
// opening it.
bool readable_regular_at(int folder_fd, const char* path, FileStatus* status) {
  *status = FileStatus{};
  if (fault_should_fail(FAULT_FILE_OPEN)) {
    errno = EIO;
    return false;
  }
  struct stat info {};
  if (fstatat(folder_fd, path, &info, 0) != 0) return false;
  fill_status(info, status);
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // The superuser reads every regular file: no need to ask.
  static const bool superuser = geteuid() == 0;
  return superuser || faccessat(folder_fd, path, R_OK, AT_EACCESS) == 0;
}

}  // namespace

bool readable_file_status(const char* path, FileStatus* status) {
  return readable_regular_at(AT_FDCWD, path, status);
}

bool directory_readable_file_status(DirectoryListing* listing, const char* name,
                                    FileStatus* status) {
  if (listing == nullptr) {
    *status = FileStatus{};
    errno = EBADF;
    return false;
  }
  return readable_regular_at(dirfd(listing->dir), name, status);
}

namespace {

File* open_stream_at(int folder_fd, const char* path) {
  const int fd = open_for_reading_at(folder_fd, path);
  return fd < 0 ? nullptr : new File{fd};
}

}  // namespace

File* file_open_stream(const char* path) { return open_stream_at(AT_FDCWD, path); }

struct Folder {
  int fd;
};

Folder* folder_open(const char* path) {
  int fd;
  do {
    fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? nullptr : new Folder{fd};
}

void folder_close(Folder* folder) {
  if (folder == nullptr) return;
  close(folder->fd);
  delete folder;
}

bool folder_readable_file_status(Folder* folder, const char* name, FileStatus* status) {
  return readable_regular_at(folder != nullptr ? folder->fd : AT_FDCWD, name, status);
}

File* folder_open_stream(Folder* folder, const char* name) {
  return open_stream_at(folder != nullptr ? folder->fd : AT_FDCWD, name);
}

File* file_create(const char* path, bool owner_only) {
  if (fault_should_fail(FAULT_FILE_OPEN)) {
    errno = EIO;
    return nullptr;
  }
  // A FIFO without a reader fails with ENXIO here instead of hanging.
  const int fd = open_without_blocking(path, O_WRONLY | O_CREAT | O_TRUNC, owner_only ? 0600 : 0666);
  if (fd < 0) return nullptr;
  // The creation mode applies to new files only; an existing file is narrowed as well.
  struct stat info {};
  const bool narrow = owner_only && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if ((narrow && fchmod(fd, 0600) != 0) || !clear_nonblocking(fd)) {
    close_keeping_errno(fd);
    return nullptr;
  }
  return new File{fd};
}

int64_t file_read(File* file, void* buffer, size_t size) {
  if (fault_should_fail(FAULT_FILE_READ)) {
    errno = EIO;
    return -1;
  }
  if (file == nullptr) return bad_file() ? 0 : -1;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const size_t chunk = size - done < size_t{1} << 30 ? size - done : size_t{1} << 30;
    const ssize_t got = read(file->fd, out + done, chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(got);
    // Files here are regular: a short count is their end, and asking again would only
    // return 0.
    if (static_cast<size_t>(got) < chunk) break;
  }
  return static_cast<int64_t>(done);
}

bool file_write(File* file, const void* data, size_t size) {
  if (fault_should_fail(FAULT_FILE_WRITE)) {
    errno = ENOSPC;
    return false;
  }
  if (file == nullptr) return bad_file();
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const size_t chunk = size - done < size_t{1} << 30 ? size - done : size_t{1} << 30;
    const ssize_t put = write(file->fd, in + done, chunk);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {  // no progress and no error: treat as a full device rather than spin
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

bool file_sync(File* file) {
  if (file == nullptr) return bad_file();
  int rc;
  do {
    rc = fsync(file->fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool file_close(File* file) {
  if (file == nullptr) return true;
  // On Linux the descriptor is gone even when close reports EINTR; only real errors count.
  const bool ok = close(file->fd) == 0 || errno == EINTR;
  delete file;
  return ok;
}

File* file_create_unnamed(const char* folder) {
  if (folder == nullptr || fault_should_fail(FAULT_UNNAMED_FILE)) {
    errno = EOPNOTSUPP;
    return nullptr;
  }
  // Naming it later goes through /proc; without /proc it could never get a name.
  if (access("/proc/self/fd", X_OK) != 0) return nullptr;
  int fd;
  do {
    fd = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? nullptr : new File{fd};
}

bool file_link(File* file, const char* path) {
  if (file == nullptr || path == nullptr) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(file->fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

File* file_create_new(const char* path) {
  if (fault_should_fail(FAULT_FILE_OPEN)) {
    errno = EIO;
    return nullptr;
  }
  // O_EXCL refuses whatever is there, a dangling link too, instead of following it.
  const int fd = open_without_blocking(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return nullptr;
  if (!clear_nonblocking(fd)) {
    close_keeping_errno(fd);
    return nullptr;
  }
  return new File{fd};
}

bool path_taken(const char* path) {
  struct stat info {};
  return path != nullptr && lstat(path, &info) == 0;
}

bool file_writable(const char* path) {
  return path != nullptr && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

bool file_take_owner(File* file, const FileStatus& of) {
  if (file == nullptr) return bad_file();
  struct stat info {};
  if (fstat(file->fd, &info) != 0) return false;
  const auto owner = static_cast<uid_t>(of.owner);
  const auto group = static_cast<gid_t>(of.group);
  if (info.st_uid == owner && info.st_gid == group) return true;
  if (fchown(file->fd, owner, group) == 0) return true;
  const int saved = errno;
  // Not the superuser: a group the caller belongs to can still be given.
  if (info.st_gid != group) (void)fchown(file->fd, static_cast<uid_t>(-1), group);
  errno = saved;
  return info.st_uid == owner;
}

namespace {

// The descriptor a path names by its text alone: the standard streams' names and the
// folders that list the process's descriptors. -1 for any other path.
int descriptor_in_name(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    std::string("/proc/thread-self/fd/"), own}) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) continue;
    const std::string number = path.substr(folder.size());
    if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
      return -1;
    }
    return std::stoi(number);
  }
  return -1;
}

}  // namespace

int descriptor_named_by(const char* path) {
  if (path == nullptr) return -1;
  std::string current = path;
  constexpr int LINKS_FOLLOWED_MAX = 40;
  for (int followed = 0; followed <= LINKS_FOLLOWED_MAX; ++followed) {
    const int named = descriptor_in_name(current);
    if (named >= 0) return named;
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return -1;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return -1;
    target.resize(static_cast<size_t>(length));
    if (target.empty() || target[0] != '/') {
      const size_t slash = current.rfind('/');
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  return -1;
}

File* file_write_descriptor(int fd) {
  const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (flags < 0) return nullptr;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return nullptr;
  }
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return copy < 0 ? nullptr : new File{copy};
}

bool file_set_permissions(File* file, uint32_t permissions) {
  return file != nullptr && fchmod(file->fd, static_cast<mode_t>(permissions & 07777)) == 0;
}

std::string link_destination(const char* path) {
  if (path == nullptr) return std::string();
  std::string current = path;
  // The system's own limit on links followed in one look-up.
  constexpr int LINKS_FOLLOWED_MAX = 40;
  for (int followed = 0; followed <= LINKS_FOLLOWED_MAX; ++followed) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    ssize_t length;
    // A link can change between lstat and readlink: grow until its text fits.
    while ((length = readlink(current.c_str(), target.data(), target.size())) >= 0 &&
           static_cast<size_t>(length) == target.size()) {
      target.resize(target.size() * 2);
    }
    if (length < 0) return current;  // gone since: write where the path points now
    target.resize(static_cast<size_t>(length));
    if (target.empty() || target[0] != '/') {
      // A relative link is taken from the folder that holds it.
      const size_t slash = current.rfind('/');
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  errno = ELOOP;
  return std::string();
}

bool file_rename(const char* from, const char* to) { return rename(from, to) == 0; }

bool file_remove(const char* path) { return unlink(path) == 0; }

bool directory_sync(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  // Some file systems cannot sync a folder (EINVAL); their entries need no flush.
  const bool ok = rc == 0 || errno == EINVAL;
  close_keeping_errno(fd);
  return ok;
}

bool make_directories(const char* path, unsigned mode) {
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return false;
  }
  const std::string full(path);
  // Each prefix that ends a component, the whole path last.
  for (size_t end = 1; end <= full.size(); ++end) {
    if (end < full.size() && full[end] != '/') continue;
    if (full[end - 1] == '/') continue;  // doubled separators
    const std::string prefix = full.substr(0, end);
    if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) == 0) continue;
    if (errno != EEXIST) return false;
  }
  struct stat info {};
  if (stat(path, &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

DirectoryListing* directory_open(const char* path) {
  if (fault_should_fail(FAULT_DIRECTORY_OPEN)) {
    errno = EACCES;
    return nullptr;
  }
  DIR* dir = opendir(path);
  if (dir == nullptr) return nullptr;
  return new DirectoryListing{dir};
}

bool directory_next(DirectoryListing* listing, std::string* name, int* kind) {
  return directory_next_entry(listing, name, kind, true);
}

bool link_status(const char* path, FileStatus* status, std::string* target) {
  *status = FileStatus{};
  struct stat info {};
  if (path == nullptr || lstat(path, &info) != 0) return false;
  if (!S_ISLNK(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  fill_status(info, status);
  status->kind = FILE_LINK;
  // The size lstat gives is the target's length, but a link may change meanwhile: read
  // into a buffer of the longest path and take what came.
  char buffer[PATH_MAX];
  const ssize_t length = readlink(path, buffer, sizeof buffer);
  if (length < 0) return false;
  if (static_cast<size_t>(length) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target->assign(buffer, static_cast<size_t>(length));
  return true;
}

bool directory_next_entry(DirectoryListing* listing, std::string* name, int* kind,
                          bool follow_links) {
  if (listing == nullptr) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing->dir);
    if (entry == nullptr) return false;
    const std::string entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    // The entry's type from the listing saves a look-up; links (followed) and file systems
    // that do not tell need one.
    switch (entry->d_type) {
      case DT_REG:
        *kind = FILE_REGULAR;
        break;
      case DT_DIR:
        *kind = FILE_DIRECTORY;
        break;
      case DT_FIFO:
      case DT_SOCK:
      case DT_CHR:
      case DT_BLK:
        *kind = FILE_OTHER;
        break;
      default: {
        struct stat info {};
        if (!follow_links &&
            fstatat(dirfd(listing->dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
          *kind = FILE_LINK;
          break;
        }
        *kind = fstatat(dirfd(listing->dir), entry->d_name, &info, 0) == 0 ? kind_of(info.st_mode)
                                                                             : FILE_MISSING;
      }
    }
    *name = entry_name;
    return true;
  }
}

void directory_close(DirectoryListing* listing) {
  if (listing == nullptr) return;
  closedir(listing->dir);
  delete listing;
}

std::string current_directory() {
  std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
  return cwd ? std::string(cwd.get()) : std::string();
}

bool set_current_directory(const char* path) { return chdir(path) == 0; }

std::string full_path(const char* path) {
  if (path == nullptr || *path == '\0') return std::string();
  std::string joined;
  if (*path == '/') {
    joined = path;
  } else {
    joined = current_directory();
    if (joined.empty()) return std::string();
    joined += '/';
    joined += path;
  }
  // Drop "." components and doubled separators; ".." takes away the component before it.
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= joined.size()) {
    size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? std::string("/") : result;
}

std::string system_reason(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns its text, which need not be in the buffer.
  return strerror_r(error_number, buffer, sizeof buffer);
}

std::string home_directory() {
  const char* home = getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  // No $HOME: the password database, with a buffer grown until the entry fits.
  std::vector<char> buffer(1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::string();
    return found->pw_dir;
  }
}

}  // namespace platform

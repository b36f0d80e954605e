// Library: dynamic loading through the system's loader, and where a loaded module lives.
#include "platform/library.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace platform {

struct Library {
  void* handle;
};

Library* library_open(const char* path) {
  if (path == nullptr || *path == '\0') return nullptr;
  // RTLD_LOCAL keeps the library's symbols from resolving anybody else's.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return new Library{handle};
}

void* library_symbol(Library* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library->handle, name);
}

std::string library_error() {
  const char* why = dlerror();
  return why != nullptr ? std::string(why) : std::string();
}

void library_close(Library* library) {
  if (library == nullptr) return;
  dlclose(library->handle);
  delete library;
}

namespace {

// The absolute, link-free path of `path`, or empty.
std::string real_path(const char* path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

std::string module_directory(const void* address) {
  Dl_info info{};
  link_map* module = nullptr;
  if (address == nullptr ||
      dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0) {
    return std::string();
  }
  // The loader names the main program with an empty string (or as it was started), so it is
  // looked up through /proc instead.
  const bool main_program = module != nullptr && (module->l_name == nullptr || *module->l_name == '\0');
  std::string file;
  if (main_program) {
    file = real_path("/proc/self/exe");
  } else if (info.dli_fname != nullptr && *info.dli_fname != '\0') {
    file = real_path(info.dli_fname);
  }
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string program_path() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

std::string environment(const char* name, bool* is_set) {
  const char* value = name != nullptr ? getenv(name) : nullptr;
  if (is_set != nullptr) *is_set = value != nullptr;
  return value != nullptr ? std::string(value) : std::string();
}

bool set_environment(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

}  // namespace platform

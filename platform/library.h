// Run-time loading of shared libraries, and the process environment.
#pragma once

#include <string>

namespace platform {

struct Library;

// Loads the shared library at `path` (a bare name searches the system's library path).
// Returns null when it cannot be loaded.
Library* library_open(const char* path);

// The address of `name` in the library, or null when it does not export it.
void* library_symbol(Library* library, const char* name);

// Why the last library_open in this thread failed, in the system's words; empty when it
// gave none.
std::string library_error();

// Unloads the library. Null is ignored.
void library_close(Library* library);

// The folder of the loaded module (executable or shared library) that holds `address`,
// without a trailing separator; empty when it cannot be told.
std::string module_directory(const void* address);

// The path of the running program's file; empty when it cannot be told.
std::string program_path();

// The value of environment variable `name`, or empty when unset. *is_set tells the two
// apart when given.
std::string environment(const char* name, bool* is_set = nullptr);

// Sets environment variable `name` of this process to `value`; false when it cannot be set.
bool set_environment(const char* name, const char* value);

}  // namespace platform

// Registry: named keys under the current user's root, each holding typed values with their
// exact bytes. A key lives in one file under ${XDG_CONFIG_HOME:-~/.config}/ortolan/, its
// path components ('\'-separated) becoming folders and the last one the file name
// ("Software\Ortolan Plugin" -> Software/Ortolan Plugin.reg). Empty components are
// skipped; '/' and '%' in a component and the components "." and ".." are written as %XX,
// so that no key reaches outside the root. A relative XDG_CONFIG_HOME is ignored.
//
// Changes to an open key are staged in memory and written by registry_close (or
// registry_commit) as one atomic replace of the key's file: a temporary file beside it,
// synced, then renamed over the old one. A crash therefore leaves the old values or the new
// ones, never a mix. Files are readable by their owner only.
//
// A symbolic link at a key's file is followed: the file it names is read and replaced, and
// the link stays. A key file that is truncated or not in the key format is damaged: it is
// moved aside to FILE.damaged (kept for the user, never overwritten), and the key counts
// as one without values until it is written again. All functions are for one thread at a
// time per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The value types the plug-in stores: a 32-bit number and a zero-terminated text.
enum RegistryType : uint32_t { REGISTRY_TEXT = 1, REGISTRY_NUMBER = 4 };

struct RegistryKey;

// Opens the key at `path` under the current user's root. A key that does not exist yet is
// created in memory and *created is set; its file appears at the first commit.
// Returns null (and leaves *created alone) when `path` names no key, the key's folder cannot
// be created or the file exists but cannot be read.
RegistryKey* registry_open(const char* path, bool* created);

// Stages `size` bytes of `data` as value `name` with `type`. Returns false on a name that
// is empty or holds a control character.
bool registry_set(RegistryKey* key, const char* name, uint32_t type, const void* data,
                  size_t size);

// Copies value `name` into `buffer` and returns true when it exists and its data fits in
// `size` bytes. Whenever the value exists, *stored (when given) receives its length and
// *type (when given) its type, so a caller can size its buffer. Returns false, and leaves
// `buffer` untouched, when the value is missing or larger.
bool registry_get(RegistryKey* key, const char* name, void* buffer, size_t size,
                  size_t* stored = nullptr, uint32_t* type = nullptr);

// Writes the staged values to the key's file atomically. Returns false when the file
// cannot be written; the old file is then left as it was. (Also false in the rare case that
// the new file is in place but its folder could not be synced afterwards.)
bool registry_commit(RegistryKey* key);

// Commits staged changes (if any) and releases the key. Returns the commit's result, true
// when there was nothing to commit.
bool registry_close(RegistryKey* key);

// What registry_open found of a damaged key file: the file, and where it was moved to be
// kept (FILE.damaged, or FILE.damaged-N when that name is taken). When it could not be
// moved, `kept_as` is empty, `error` holds the system's reason and no commit of this key
// replaces the damaged file.
struct RegistryDamage {
  std::string file;
  std::string kept_as;
  int error = 0;
};

// Whether the key's file was damaged when registry_open read it; what became of it then goes
// into *damage.
bool registry_damage(const RegistryKey* key, RegistryDamage* damage);

// The file that holds the key at `path` (whether or not it exists yet); empty when `path`
// names no key or there is no home folder.
std::string registry_key_file(const char* path);

}  // namespace platform

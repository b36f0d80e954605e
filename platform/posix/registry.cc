// Registry: each key is one text file that names its format, lists its values with their
// names and data in hex, and ends with a line holding the value count and a CRC-32 of all
// that precedes it:
//
//   ortolan-registry 1
//   v <type in decimal> <name in hex> <data in hex>
//   ...
//   end <count> <crc32 in 8 hex digits>
//
// Hex keeps any bytes (zeros, line breaks) intact; the end line makes a file cut short or
// damaged detectable. Such a file is moved aside, kept for the user, and the key reads as
// one without values.
#include "platform/registry.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"

namespace platform {

struct RegistryValue {
  uint32_t type;
  std::string data;
};

struct RegistryKey {
  std::string file;
  std::map<std::string, RegistryValue> values;
  bool dirty = false;
  // The key's file as it stands on disk (read at open or last written), when it is a whole
  // key: a commit that would write the same text writes nothing.
  std::optional<std::string> on_disk;
  // The key's file was damaged at open; when it could not be moved aside, it stays and
  // commits leave it alone.
  std::optional<RegistryDamage> damage;
};

namespace {

constexpr std::string_view HEADER = "ortolan-registry 1\n";

uint32_t crc32(std::string_view bytes) {
  static const auto table = [] {
    std::vector<uint32_t> entries(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
    return entries;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void append_hex(std::string* out, std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  for (unsigned char byte : bytes) {
    out->push_back(digits[byte >> 4]);
    out->push_back(digits[byte & 0xF]);
  }
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high << 4 | low));
  }
  return bytes;
}

// A decimal number of at most `max`, digits only.
std::optional<uint64_t> from_decimal(std::string_view text, uint64_t max) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (max - static_cast<uint64_t>(c - '0')) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Splits `line` at single spaces.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  for (;;) {
    const size_t space = line.find(' ', at);
    parts.push_back(line.substr(at, space == std::string_view::npos ? space : space - at));
    if (space == std::string_view::npos) return parts;
    at = space + 1;
  }
}

std::string serialise(const std::map<std::string, RegistryValue>& values) {
  std::string text(HEADER);
  for (const auto& [name, value] : values) {
    text += "v " + std::to_string(value.type) + " ";
    append_hex(&text, name);
    text += ' ';
    append_hex(&text, value.data);
    text += '\n';
  }
  char end[64];
  snprintf(end, sizeof end, "end %zu %08x\n", values.size(), crc32(text));
  return text + end;
}

// The values of a key file's text, or nullopt when it is not a whole, intact key file.
std::optional<std::map<std::string, RegistryValue>> parse(std::string_view text) {
  if (text.substr(0, HEADER.size()) != HEADER) return std::nullopt;
  std::map<std::string, RegistryValue> values;
  size_t at = HEADER.size();
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) return std::nullopt;  // cut short
    const std::vector<std::string_view> parts = fields(text.substr(at, newline - at));
    if (parts.size() == 4 && parts[0] == "v") {
      const auto type = from_decimal(parts[1], UINT32_MAX);
      auto name = from_hex(parts[2]);
      auto data = from_hex(parts[3]);
      if (!type || !name || !data || !valid_name(*name)) return std::nullopt;
      const bool added =
          values.emplace(std::move(*name), RegistryValue{static_cast<uint32_t>(*type), std::move(*data)})
              .second;
      if (!added) return std::nullopt;
    } else if (parts.size() == 3 && parts[0] == "end") {
      const auto count = from_decimal(parts[1], SIZE_MAX);
      if (!count || *count != values.size() || parts[2].size() != 8) return std::nullopt;
      char expected[16];
      snprintf(expected, sizeof expected, "%08x", crc32(text.substr(0, at)));
      if (parts[2] != expected || newline + 1 != text.size()) return std::nullopt;
      return values;
    } else {
      return std::nullopt;
    }
    at = newline + 1;
  }
  return std::nullopt;  // no end line
}

// Names may hold any character but the separators; '/' and '%' in a name, and names that
// the file system reserves, are written as %XX so that no key reaches outside its folder.
std::string component_name(std::string_view component) {
  if (component == "." || component == "..") {
    std::string escaped;
    for (size_t i = 0; i < component.size(); ++i) escaped += "%2E";
    return escaped;
  }
  std::string escaped;
  for (char c : component) {
    if (c == '/') {
      escaped += "%2F";
    } else if (c == '%') {
      escaped += "%25";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string folder_of(const std::string& file) { return file.substr(0, file.rfind('/')); }

std::string read_whole(File* file, bool* ok) {
  std::string text;
  char chunk[65536];
  for (;;) {
    const int64_t got = file_read(file, chunk, sizeof chunk);
    if (got < 0) {
      *ok = false;
      return text;
    }
    text.append(chunk, static_cast<size_t>(got));
    if (got < static_cast<int64_t>(sizeof chunk)) {
      *ok = true;
      return text;
    }
  }
}

// Names tried for keeping a damaged key file: FILE.damaged, FILE.damaged-2, ...
constexpr int DAMAGED_NAME_TRIES = 100;

// Moves the damaged key file aside under a name nothing uses, so that it is kept for the
// user and the key can be written whole again. The rename is atomic: the file is either
// still there or kept, never half of each.
RegistryDamage keep_damaged(const std::string& file) {
  RegistryDamage damage{file, {}, 0};
  for (int n = 1; n <= DAMAGED_NAME_TRIES; ++n) {
    const std::string candidate = file + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
    if (path_taken(candidate.c_str())) continue;
    if (file_rename(file.c_str(), candidate.c_str())) {
      damage.kept_as = candidate;
      directory_sync(folder_of(file).c_str());
    } else {
      damage.error = errno;
    }
    return damage;
  }
  damage.error = EEXIST;
  return damage;
}

}  // namespace

std::string registry_key_file(const char* path) {
  std::string relative;
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const size_t separator = rest.find('\\');
    const std::string_view component = rest.substr(0, separator);
    if (!component.empty()) {
      relative += '/';
      relative += component_name(component);
    }
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
  }
  if (relative.empty()) return std::string();

  // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory convention says.
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string root;
  if (config != nullptr && config[0] == '/') {
    root = config;
  } else {
    const std::string home = home_directory();
    if (home.empty()) return std::string();
    root = home + "/.config";
  }
  return root + "/ortolan" + relative + ".reg";
}

RegistryKey* registry_open(const char* path, bool* created) {
  if (fault_should_fail(FAULT_REGISTRY_OPEN)) {
    errno = EACCES;
    return nullptr;
  }
  std::string file = registry_key_file(path);
  if (file.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  if (!make_directories(folder_of(file).c_str(), 0700)) return nullptr;
  // A link at the key's file stays a link: the file it names is the key's.
  file = link_destination(file.c_str());
  if (file.empty()) return nullptr;

  auto key = new RegistryKey{std::move(file), {}, false, std::nullopt, std::nullopt};
  FileStatus status{};
  if (!file_status(key->file.c_str(), &status)) {
    if (errno == ENOENT) {
      if (created != nullptr) *created = true;
      return key;
    }
    delete key;
    return nullptr;
  }
  File* input = file_open_read(key->file.c_str());
  bool read_ok = false;
  const std::string text = input != nullptr ? read_whole(input, &read_ok) : std::string();
  file_close(input);
  if (!read_ok) {
    delete key;
    return nullptr;
  }
  if (auto values = parse(text)) {
    key->values = std::move(*values);
    key->on_disk = text;
  } else {
    key->damage = keep_damaged(key->file);
  }
  if (created != nullptr) *created = false;
  return key;
}

bool registry_set(RegistryKey* key, const char* name, uint32_t type, const void* data,
                  size_t size) {
  if (key == nullptr || name == nullptr || !valid_name(name) || (data == nullptr && size != 0)) {
    errno = EINVAL;
    return false;
  }
  if (fault_should_fail(FAULT_REGISTRY_SET)) {
    errno = EIO;
    return false;
  }
  RegistryValue& value = key->values[name];
  value.type = type;
  value.data.assign(static_cast<const char*>(data), size);
  key->dirty = true;
  return true;
}

bool registry_get(RegistryKey* key, const char* name, void* buffer, size_t size, size_t* stored,
                  uint32_t* type) {
  if (key == nullptr || name == nullptr) return false;
  const auto found = key->values.find(name);
  if (found == key->values.end()) return false;
  const RegistryValue& value = found->second;
  if (stored != nullptr) *stored = value.data.size();
  if (type != nullptr) *type = value.type;
  if (value.data.size() > size) return false;
  if (!value.data.empty()) memcpy(buffer, value.data.data(), value.data.size());
  return true;
}

bool registry_commit(RegistryKey* key) {
  if (key == nullptr) return false;
  if (fault_should_fail(FAULT_REGISTRY_COMMIT)) {
    errno = EIO;
    return false;
  }
  if (key->damage && key->damage->kept_as.empty()) {
    // The damaged file could not be kept elsewhere: writing would lose it.
    errno = key->damage->error;
    return false;
  }
  const std::string text = serialise(key->values);
  if (key->on_disk == text) {
    key->dirty = false;
    return true;
  }
  const std::string folder = folder_of(key->file);
  if (!make_directories(folder.c_str(), 0700)) return false;

  // A name of its own per process and commit, so that two writers never share a temporary.
  static std::atomic<unsigned> commits{0};
  const std::string temporary = key->file + "." + std::to_string(getpid()) + "." +
                                std::to_string(commits.fetch_add(1)) + ".tmp";
  File* output = file_create(temporary.c_str(), true);
  if (output == nullptr) return false;
  const bool written = file_write(output, text.data(), text.size()) && file_sync(output);
  const bool closed = file_close(output);
  if (!written || !closed || !file_rename(temporary.c_str(), key->file.c_str())) {
    const int saved = errno;
    file_remove(temporary.c_str());
    errno = saved;
    return false;
  }
  // The rename is durable only once the folder's entries are.
  key->on_disk = text;
  if (!directory_sync(folder.c_str())) return false;
  key->dirty = false;
  return true;
}

bool registry_damage(const RegistryKey* key, RegistryDamage* damage) {
  if (key == nullptr || !key->damage) return false;
  *damage = *key->damage;
  return true;
}

bool registry_close(RegistryKey* key) {
  if (key == nullptr) return true;
  const bool ok = !key->dirty || registry_commit(key);
  delete key;
  return ok;
}

}  // namespace platform

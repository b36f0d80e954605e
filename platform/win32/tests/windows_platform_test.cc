// The Windows platform layer against the real Windows API (run under wine64): what the
// registry holds after a commit, the replace of an image file, event objects, Esc taken
// from the console input queue with other keys left there, threads and priorities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/device.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/library.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide.h"
#include "tests/support/temp_dir.h"

// After the platform headers: windows.h defines some of their names as macros.
#include <windows.h>
#include <shellapi.h>

namespace platform {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

constexpr char KEY[] = "Software\\Ortolan Tests\\Plugins\\Ortolan";
constexpr wchar_t WIDE_KEY[] = L"Software\\Ortolan Tests\\Plugins\\Ortolan";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Ortolan Tests"); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Ortolan Tests"); }

  static void store_number(const char* name, uint32_t value) {
    bool created = false;
    RegistryKey* key = registry_open(KEY, &created);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(registry_set(key, name, REGISTRY_NUMBER, &value, sizeof value));
    ASSERT_TRUE(registry_close(key));
  }
};

TEST_F(RegistryTest, FirstStartFindsNoKeyAndCreatesItAtCommit) {
  bool created = false;
  RegistryKey* key = registry_open(KEY, &created);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(created);
  uint32_t number = 0;
  EXPECT_FALSE(registry_get(key, "buf_size", &number, sizeof number));
  HKEY handle = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, WIDE_KEY, 0, KEY_READ, &handle), ERROR_SUCCESS);
  number = 4096;
  ASSERT_TRUE(registry_set(key, "buf_size", REGISTRY_NUMBER, &number, sizeof number));
  ASSERT_TRUE(registry_close(key));
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WIDE_KEY, 0, KEY_READ, &handle), ERROR_SUCCESS);
  RegCloseKey(handle);
}

TEST_F(RegistryTest, ValuesAreStoredWithTheRegistrysOwnTypes) {
  bool created = false;
  RegistryKey* key = registry_open(KEY, &created);
  ASSERT_NE(key, nullptr);
  const uint32_t speed = 8;
  const char label[] = "Caf\x82 disc";  // the OEM code page inside the plug-in (437, 850)
  ASSERT_TRUE(registry_set(key, "speed", REGISTRY_NUMBER, &speed, sizeof speed));
  ASSERT_TRUE(registry_set(key, "label", REGISTRY_TEXT, label, sizeof label));
  ASSERT_TRUE(registry_close(key));

  DWORD type = 0, number = 0, size = sizeof number;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, WIDE_KEY, L"speed", RRF_RT_ANY, &type, &number,
                         &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(number, 8u);
  // A text is its whole buffer, terminator included, as the byte-oriented registry
  // functions store and read it.
  HKEY handle = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WIDE_KEY, 0, KEY_READ, &handle), ERROR_SUCCESS);
  char text[64] = {};
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(handle, "label", nullptr, &type, reinterpret_cast<BYTE*>(text),
                             &size),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::string(text, size), std::string(label, sizeof label));

  key = registry_open(KEY, &created);
  ASSERT_NE(key, nullptr);
  char back[sizeof label] = {};
  size_t stored = 0;
  uint32_t back_type = 0;
  ASSERT_TRUE(registry_get(key, "label", back, sizeof back, &stored, &back_type));
  EXPECT_EQ(back_type, static_cast<uint32_t>(REGISTRY_TEXT));
  EXPECT_EQ(stored, sizeof label);
  EXPECT_STREQ(back, label);
  registry_close(key);
}

// Text values read for a buffer of a given size: the whole buffer when the value is exactly
// that long and holds a terminator (terminators and bytes behind them kept), else the text
// up to its terminator in the plug-in's code page, with one terminator; too long for the
// buffer is refused with the length it would need.
TEST_F(RegistryTest, TextsAreReadWholeOrUpToTheirTerminator) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, WIDE_KEY, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  const std::string whole("ab\0cd\0\0\0", 8);
  ASSERT_EQ(RegSetValueExA(handle, "whole", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(whole.data()), 8),
            ERROR_SUCCESS);
  const wchar_t plain[] = L"Caf\u00E9";
  ASSERT_EQ(RegSetValueExW(handle, L"plain", 0, REG_SZ, reinterpret_cast<const BYTE*>(plain),
                           sizeof plain),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  bool created = false;
  RegistryKey* key = registry_open(KEY, &created);
  ASSERT_NE(key, nullptr);
  struct Case {
    const char* name;
    size_t buffer;
    bool read;
    std::string expected;  // what the buffer receives, or the length it needs
  };
  const Case cases[] = {
      {"whole", 8, true, whole},
      {"whole", 16, true, std::string("ab\0", 3)},   // not the field it was written as
      {"plain", 16, true, std::string("Caf\x82\0", 5)},  // OEM code page 437 or 850
      // A text that exactly fills the buffer is a whole field (the ANSI code page's bytes).
      {"plain", 5, true, std::string("Caf\xE9\0", 5)},
      {"plain", 4, false, std::string(5, '?')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " into " + std::to_string(c.buffer));
    std::string buffer(c.buffer, '\xFF');
    size_t stored = 0;
    EXPECT_EQ(registry_get(key, c.name, buffer.data(), c.buffer, &stored), c.read);
    EXPECT_EQ(stored, c.expected.size());
    if (c.read) {
      EXPECT_EQ(buffer.substr(0, stored), c.expected);
    } else {
      EXPECT_EQ(buffer, std::string(c.buffer, '\xFF'));  // left as it was
    }
  }
  registry_close(key);
}

TEST_F(RegistryTest, PartialKeyKeepsWhatItHasAndLacksTheRest) {
  store_number("speed", 4);
  bool created = true;
  RegistryKey* key = registry_open(KEY, &created);
  ASSERT_NE(key, nullptr);
  uint32_t number = 0;
  EXPECT_TRUE(registry_get(key, "speed", &number, sizeof number));
  EXPECT_EQ(number, 4u);
  EXPECT_FALSE(registry_get(key, "buf_size", &number, sizeof number));
  registry_close(key);
}

TEST_F(RegistryTest, OversizedValueIsRefusedWithItsSize) {
  // A value another program stored, larger than the plug-in's buffer for it.
  const std::vector<BYTE> big(300, 0x41);
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, WIDE_KEY, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(handle, L"speed", 0, REG_BINARY, big.data(),
                           static_cast<DWORD>(big.size())),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  bool created = false;
  RegistryKey* key = registry_open(KEY, &created);
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(created);
  uint32_t number = 77;
  size_t stored = 0;
  EXPECT_FALSE(registry_get(key, "speed", &number, sizeof number, &stored));
  EXPECT_EQ(stored, big.size());
  EXPECT_EQ(number, 77u);
  registry_close(key);
}

TEST(WindowsFilesTest, RenameReplacesAnExistingTargetWhole) {
  TempDir dir;
  const std::string target = dir.path() + "/image.iso";
  const std::string temporary = dir.path() + "/image.iso.tmp";
  write_file(target, "old image");
  File* file = file_create_new(temporary.c_str());
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file_write(file, "new image", 9));
  ASSERT_TRUE(file_sync(file));
  ASSERT_TRUE(file_close(file));
  ASSERT_TRUE(file_rename(temporary.c_str(), target.c_str()));
  EXPECT_EQ(read_file(target).value_or(""), "new image");
  EXPECT_FALSE(path_taken(temporary.c_str()));
  // And into a name that is free.
  write_file(temporary, "second");
  ASSERT_TRUE(file_rename(temporary.c_str(), (dir.path() + "/fresh.iso").c_str()));
  EXPECT_EQ(read_file(dir.path() + "/fresh.iso").value_or(""), "second");
}

// Entries of `folder`, hidden ones included, sorted.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  DirectoryListing* listing = directory_open(folder.c_str());
  std::string name;
  int kind = 0;
  while (listing != nullptr && directory_next(listing, &name, &kind)) names.push_back(name);
  directory_close(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// An unnamed file goes with its handle, so that a write that never finishes (a killed
// process included) leaves nothing behind; file_link keeps it under a name that is free.
TEST(WindowsFilesTest, UnnamedFilesVanishUnlessLinkedToAFreeName) {
  TempDir dir;
  File* dropped = file_create_unnamed(dir.path().c_str());
  ASSERT_NE(dropped, nullptr);
  ASSERT_TRUE(file_write(dropped, "gone", 4));
  ASSERT_TRUE(file_close(dropped));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});

  write_file(dir.path() + "/taken", "other");
  File* kept = file_create_unnamed(dir.path().c_str());
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(file_write(kept, "image", 5));
  ASSERT_TRUE(file_sync(kept));
  errno = 0;
  EXPECT_FALSE(file_link(kept, (dir.path() + "/taken").c_str()));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(file_link(kept, (dir.path() + "/image.iso").c_str()));
  ASSERT_TRUE(file_close(kept));
  EXPECT_EQ(read_file(dir.path() + "/image.iso").value_or(""), "image");
  EXPECT_EQ(read_file(dir.path() + "/taken").value_or(""), "other");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"image.iso", "taken"}));
  EXPECT_EQ(GetFileAttributesA((dir.path() + "/image.iso").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  File* lost = file_create_unnamed(dir.path().c_str());
  ASSERT_NE(lost, nullptr);
  EXPECT_FALSE(file_link(lost, (dir.path() + "/taken").c_str()));
  ASSERT_TRUE(file_close(lost));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"image.iso", "taken"}));

  EXPECT_EQ(file_create_new((dir.path() + "/taken").c_str()), nullptr);
  EXPECT_EQ(errno, EEXIST);
}

// Standard output and standard error go by their POSIX names where a file's name is taken.
TEST(WindowsFilesTest, StandardStreamsByName) {
  const struct {
    const char* path;
    int descriptor;
  } cases[] = {{"/dev/stdout", 1}, {"/dev/fd/1", 1}, {"/dev/stderr", 2}, {"/dev/fd/2", 2},
               {"C:/dev/stdout", -1}, {"/dev/stdin", -1}, {"stdout", -1}};
  for (const auto& c : cases) EXPECT_EQ(descriptor_named_by(c.path), c.descriptor) << c.path;
}

TEST(WindowsFilesTest, StatusListingAndErrors) {
  TempDir dir;
  write_file(dir.path() + "/a.txt", "12345");
  ASSERT_TRUE(make_directories((dir.path() + "/sub/deeper").c_str(), 0755));
  FileStatus status{};
  ASSERT_TRUE(file_status((dir.path() + "/a.txt").c_str(), &status));
  EXPECT_EQ(status.kind, FILE_REGULAR);
  EXPECT_EQ(status.size, 5u);
  ASSERT_TRUE(file_status((dir.path() + "/sub").c_str(), &status));
  EXPECT_EQ(status.kind, FILE_DIRECTORY);
  EXPECT_FALSE(file_status((dir.path() + "/missing").c_str(), &status));
  EXPECT_EQ(status.kind, FILE_MISSING);
  EXPECT_EQ(file_open_read((dir.path() + "/missing").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file_open_read((dir.path() + "/sub").c_str()), nullptr);

  DirectoryListing* listing = directory_open(dir.path().c_str());
  ASSERT_NE(listing, nullptr);
  std::string name;
  int kind = 0;
  std::vector<std::string> seen;
  while (directory_next(listing, &name, &kind)) seen.push_back(name + ":" + std::to_string(kind));
  directory_close(listing);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt:1", "sub:2"}));
  // Paths handed out are the system's own.
  EXPECT_EQ(full_path("C:/x/../y"), "C:\\y");
}

TEST(WindowsEventsTest, AutoAndManualResetAndWaitMany) {
  EventHandle automatic = event_create(false, false);
  EventHandle manual = event_create(true, false);
  ASSERT_NE(automatic, NO_EVENT);
  ASSERT_NE(manual, NO_EVENT);
  EXPECT_EQ(event_wait(automatic, 0), WAIT_TIMED_OUT);
  ASSERT_TRUE(event_set(automatic));
  EXPECT_EQ(event_wait(automatic, 0), WAIT_SIGNALLED);
  EXPECT_EQ(event_wait(automatic, 0), WAIT_TIMED_OUT);  // taken by the first wait
  ASSERT_TRUE(event_set(manual));
  EXPECT_EQ(event_wait(manual, 0), WAIT_SIGNALLED);
  EXPECT_EQ(event_wait(manual, 0), WAIT_SIGNALLED);  // stays until reset
  const EventHandle both[] = {automatic, manual};
  EXPECT_EQ(event_wait_many(both, 2, false, 0), WAIT_SIGNALLED + 1);
  EXPECT_EQ(event_wait_many(both, 2, true, 0), WAIT_TIMED_OUT);
  ASSERT_TRUE(event_set(automatic));
  EXPECT_EQ(event_wait_many(both, 2, true, 0), WAIT_SIGNALLED);
  ASSERT_TRUE(event_reset(manual));
  EXPECT_EQ(event_wait(manual, 10), WAIT_TIMED_OUT);
  event_close(automatic);
  event_close(manual);
  EXPECT_EQ(event_wait(NO_EVENT, 0), WAIT_FAILED);
}

struct SetLater {
  EventHandle event;
};

TEST(WindowsThreadsTest, ThreadSignalsAndPrioritiesAreTheSystems) {
  SetLater later{event_create(false, false)};
  Thread* thread = thread_start(
      [](void* context) {
        sleep_ms(20);
        event_set(static_cast<SetLater*>(context)->event);
      },
      &later);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(event_wait(later.event, 5000), WAIT_SIGNALLED);
  thread_join(thread);
  event_close(later.event);

  set_current_thread_priority(THREAD_PRIORITY_HIGHEST);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
  set_current_thread_priority(THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  set_process_priority_class(PRIORITY_CLASS_HIGH);
  EXPECT_EQ(process_priority_class(), PRIORITY_CLASS_HIGH);
  set_process_priority_class(PRIORITY_CLASS_NORMAL);
  EXPECT_EQ(process_priority_class(), PRIORITY_CLASS_NORMAL);
}

INPUT_RECORD key_record(WORD virtual_key, wchar_t character) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  return record;
}

// The console's input queue, emptied; a console of its own when the program was started
// without one (under wine from a pipe, say). INVALID_HANDLE_VALUE when there is none.
HANDLE empty_console_input() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) {
    if (!AllocConsole()) {
      FreeConsole();
      AllocConsole();
    }
    input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(STD_INPUT_HANDLE, input);
  }
  if (!GetConsoleMode(input, &mode)) return INVALID_HANDLE_VALUE;
  // The terminal's answers to the console's start-up queries arrive as keys (an Esc among
  // them); they are let in and dropped first.
  Sleep(300);
  FlushConsoleInputBuffer(input);
  return input;
}

TEST(WindowsConsoleTest, EscIsTakenAndOtherKeysStayForTheHost) {
  HANDLE input = empty_console_input();
  if (input == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to put keys into";
  InputEvent event{};
  EXPECT_FALSE(console_read_event(&event));  // nothing queued

  const INPUT_RECORD keys[] = {key_record('A', L'a'), key_record(VK_ESCAPE, 27),
                               key_record('B', L'b')};
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, keys, 3, &written));
  ASSERT_EQ(written, 3u);
  ASSERT_TRUE(console_read_event(&event));
  EXPECT_EQ(event.virtual_key, 27);
  EXPECT_TRUE(event.key_down);
  EXPECT_FALSE(console_read_event(&event));  // 'a' and 'b' are the host's

  // The keys left are the host's, in their order (the terminal under the console may add
  // keys of its own at any time, such as replies to its queries: those are passed over).
  std::vector<WORD> left;
  DWORD pending = 0;
  while (GetNumberOfConsoleInputEvents(input, &pending) && pending > 0) {
    INPUT_RECORD record{};
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleInputW(input, &record, 1, &read));
    const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        (key == 'A' || key == 'B')) {
      left.push_back(key);
    }
  }
  EXPECT_EQ(left, (std::vector<WORD>{'A', 'B'}));
}

// The size is the screen buffer's, also when the window shows only part of it (a buffer
// taller and wider than the window, as consoles with scroll-back have).
TEST(WindowsConsoleTest, SizeIsTheWholeScreenBufferNotTheWindow) {
  if (empty_console_input() == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console";
  HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(buffer, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer, &info));
  const int window_width = info.srWindow.Right - info.srWindow.Left + 1;
  const int window_height = info.srWindow.Bottom - info.srWindow.Top + 1;
  const COORD size{static_cast<SHORT>(window_width + 37), static_cast<SHORT>(window_height + 250)};
  ASSERT_TRUE(SetConsoleScreenBufferSize(buffer, size));
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer, &info));
  ASSERT_LT(info.srWindow.Bottom - info.srWindow.Top + 1, size.Y);  // the window is smaller

  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, buffer);
  const ConsoleSize measured = console_size();
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  CloseHandle(buffer);
  EXPECT_EQ(measured.width, size.X);
  EXPECT_EQ(measured.height, size.Y);
}

// A device hold shares the device with nobody: every other open fails until the hold is
// released. A device that is missing, or held already, is not held.
TEST(WindowsDeviceTest, AHoldKeepsEveryoneElseOffUntilReleased) {
  EXPECT_EQ(cd_device_name(2), "\\\\.\\CdRom2");
  TempDir dir;
  const std::string device = dir.path() + "\\device";
  ASSERT_TRUE(write_file(device, "x"));
  const std::wstring wide = win32::to_wide(device.c_str());
  auto open_shared = [&] {
    return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  };

  DeviceHold* hold = device_hold(device);
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(open_shared(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  errno = 0;
  EXPECT_EQ(device_hold(device), nullptr);  // not even a second hold
  EXPECT_EQ(errno, EACCES);
  device_release(hold);
  const HANDLE other = open_shared();
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);

  errno = 0;
  EXPECT_EQ(device_hold(dir.path() + "\\missing"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(device_hold(""), nullptr);
  device_release(nullptr);
}

TEST(WindowsSystemTest, MemoryLibraryAndModuleFolder) {
  void* block = page_alloc(10000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page_size(), 0u);
  memset(block, 1, 10000);
  // Transfer buffers are uncached read-write memory, every page of the block.
  for (size_t at = 0; at < 10000; at += page_size()) {
    MEMORY_BASIC_INFORMATION region{};
    ASSERT_EQ(VirtualQuery(static_cast<char*>(block) + at, &region, sizeof region),
              sizeof region);
    EXPECT_EQ(region.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(region.Protect, static_cast<DWORD>(PAGE_READWRITE | PAGE_NOCACHE)) << at;
  }
  page_free(block, 10000);

  Library* kernel = library_open("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(library_symbol(kernel, "GetTickCount"), nullptr);
  EXPECT_EQ(library_symbol(kernel, "NoSuchFunction"), nullptr);
  library_close(kernel);
  EXPECT_EQ(library_open("no-such-library.dll"), nullptr);

  const std::string folder = module_directory(reinterpret_cast<const void*>(&page_size));
  EXPECT_FALSE(folder.empty());
  EXPECT_EQ(folder.find('/'), std::string::npos);
  EXPECT_NE(folder.find('\\'), std::string::npos);
  bool is_set = false;
  SetEnvironmentVariableW(L"ORTOLAN_TEST_VALUE", L"x\u00E9");
  EXPECT_EQ(environment("ORTOLAN_TEST_VALUE", &is_set), "x\x82");  // OEM code page 437 or 850
  EXPECT_TRUE(is_set);
}

// While a hold is in place, Ctrl+C does not end the program: it reaches the Esc check
// (of any module) as one Esc press.
TEST(WindowsConsoleTest, CtrlCWhileHeldIsOneEscPress) {
  HANDLE input = empty_console_input();
  if (input == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to send Ctrl+C to";
  InterruptHold* hold = interrupt_hold();
  EXPECT_FALSE(interrupt_pressed(hold));
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  // The system runs the handler in a thread of its own.
  InputEvent event{};
  bool esc = false;
  for (int i = 0; i < 200 && !esc; ++i) {
    esc = console_read_event(&event) && event.virtual_key == 27 && event.key_down;
    if (!esc) Sleep(10);
  }
  EXPECT_TRUE(esc);
  EXPECT_TRUE(interrupt_pressed(hold));
  interrupt_release(hold);
  FlushConsoleInputBuffer(input);
}

// Arguments with blanks, quotes and backslashes reach the other program as they were.
TEST(WindowsProcessTest, CommandLinesSplitIntoTheArgumentsTheyWereMadeOf) {
  const std::vector<std::string> argv = {
      "program", "plain",        "two words", "",           "say \"hi\"",    "C:\\dir\\",
      "C:\\Program Files\\x\\", "a\\\\\"b", "tab\there", "trailing\\\\", "caf\xc3\xa9"};
  int count = 0;
  wchar_t** split = CommandLineToArgvW(win32::command_line_of(argv).c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) back.push_back(win32::from_wide(std::wstring(split[i])));
  LocalFree(split);
  EXPECT_EQ(back, argv);
}

}  // namespace
}  // namespace platform

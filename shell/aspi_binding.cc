#include "shell/aspi_binding.h"

#include "api/aspi.h"
#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/plugin_state.h"
#include "base/status.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/library.h"

namespace ortolan {

std::string aspi_library_path() {
  return aspi_library_path(platform::module_directory(reinterpret_cast<const void*>(&bind_aspi)));
}

std::string aspi_library_path(const std::string& folder) {
  bool is_set = false;
  std::string path = platform::environment("ORTOLAN_ASPI", &is_set);
  if (is_set) return path;
  if (!folder.empty()) {
    const std::string beside = folder + "/" + ASPI_LIBRARY_NAME;
    platform::FileStatus status;
    if (platform::file_status(beside.c_str(), &status)) return beside;
  }
  return ASPI_LIBRARY_NAME;
}

bool bind_aspi() {
  const std::string path = aspi_library_path();
  plugin_state.aspi_library = path.empty() ? nullptr : platform::library_open(path.c_str());
  void* support = nullptr;
  void* send = nullptr;
  if (plugin_state.aspi_library != nullptr) {
    support = platform::library_symbol(plugin_state.aspi_library, ASPI_SUPPORT_INFO_NAME);
    send = platform::library_symbol(plugin_state.aspi_library, ASPI_SEND_COMMAND_NAME);
  }
  if (support != nullptr && send != nullptr) {
    plugin_state.aspi_support_info = reinterpret_cast<GetAspiSupportInfoFn>(support);
    plugin_state.aspi_send_command = reinterpret_cast<SendAspiCommandFn>(send);
    return true;
  }
  const char* lines[] = {PLUGIN_NAME, get_msg(STATUS_NO_ASPI), get_msg(MSG_OK)};
  show_message(MESSAGE_WARNING, nullptr, lines, 3, 1);
  plugin_state.aspi_support_info = &support_info_stub;
  plugin_state.aspi_send_command = &send_command_stub;
  return false;
}

void release_aspi() {
  platform::library_close(plugin_state.aspi_library);
  plugin_state.aspi_library = nullptr;
}

uint32_t support_info_stub() { return 4; }

uint32_t send_command_stub(void* request) {
  auto* bytes = static_cast<uint8_t*>(request);
  if (bytes != nullptr && bytes[0] == ASPI_CMD_EXECUTE_SCSI &&
      (bytes[3] & ASPI_FLAG_EVENT_NOTIFY) != 0) {
    platform::event_set(static_cast<AspiExecuteScsi*>(request)->completion_event);
  }
  return 4;
}

}  // namespace ortolan

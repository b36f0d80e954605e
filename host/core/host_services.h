// The host's service functions, as the plug-in receives them in PluginStartupInfo. They
// are plain C function pointers without a context argument, so they reach the host
// through one process-wide binding: a process serves one plug-in at a time.
#pragma once

#include <cstdint>

#include "api/host_api.h"

namespace host {

// What answers the service calls: the host that serves the plug-in.
class ServiceTarget {
 public:
  virtual ~ServiceTarget() = default;
  // True while a plug-in is loaded in this target (from SetStartupInfo to ExitFAR).
  virtual bool serving() const = 0;

  virtual const char* get_msg(intptr_t module_number, int msg_id) = 0;
  virtual int message(intptr_t module_number, unsigned flags, const char* help_topic,
                      const char* const* lines, int line_count, int button_count) = 0;
  virtual int dialog(intptr_t module_number, int x1, int y1, int x2, int y2,
                     const char* help_topic, FarDialogItem* items, int item_count) = 0;
  virtual int control(PanelHandle panel, int command, void* param) = 0;
  virtual ScreenHandle save_screen(int x1, int y1, int x2, int y2) = 0;
  virtual void restore_screen(ScreenHandle screen) = 0;
  virtual int viewer(const char* path, const char* title, unsigned flags) = 0;
  virtual int editor(const char* path, const char* title) = 0;
};

// Makes `target` receive every service call from now on; null leaves calls unanswered
// (each then returns its "nothing done" value). Thread-safe.
void bind_services(ServiceTarget* target);

// The target bound now, or null.
ServiceTarget* bound_services();

// Unbinds `target` if it is the one bound (a host going away).
void unbind_services(ServiceTarget* target);

// Sets the service function pointers of *info.
void fill_service_pointers(PluginStartupInfo* info);

}  // namespace host

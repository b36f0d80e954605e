/*
 * Routes the plug-in's service calls, which carry no context, to the one target held in a
 * process-wide atomic pointer. fill_service_pointers() hands out the serve_ functions; each loads
 * the pointer and forwards the call, or gives a fixed answer when it is null. Filling the table
 * binds nothing: bind_services() does that, and the same table keeps working when the target
 * changes.
 */
#include "host/core/host_services.h"

#include <atomic>

namespace host {
namespace {

// Not owned: the atomic covers the pointer, not the lifetime of the target, which must last until
// calls already forwarded to it have returned.
std::atomic<ServiceTarget*> g_target{nullptr};

const char* ORTOLAN_WINAPI serve_get_msg(intptr_t module_number, int msg_id) {
  // Loaded once into a local, so that the null test and the call use the same target even if
  // another thread rebinds in between.
  ServiceTarget* target = g_target.load();
  return target ? target->get_msg(module_number, msg_id) : "";
}

int ORTOLAN_WINAPI serve_message(intptr_t module_number, unsigned flags,
                                 const char* help_topic, const char* const* lines,
                                 int line_count, int button_count) {
  ServiceTarget* target = g_target.load();
  // With no target the box counts as cancelled, since -1 is also the answer for Esc.
  return target ? target->message(module_number, flags, help_topic, lines, line_count,
                                  button_count)
                : -1;
}

int ORTOLAN_WINAPI serve_dialog(intptr_t module_number, int x1, int y1, int x2, int y2,
                                const char* help_topic, FarDialogItem* items,
                                int item_count) {
  ServiceTarget* target = g_target.load();
  return target ? target->dialog(module_number, x1, y1, x2, y2, help_topic, items, item_count)
                : -1;
}

int ORTOLAN_WINAPI serve_control(PanelHandle panel, int command, void* param) {
  ServiceTarget* target = g_target.load();
  return target ? target->control(panel, command, param) : 0;
}

ScreenHandle ORTOLAN_WINAPI serve_save_screen(int x1, int y1, int x2, int y2) {
  ServiceTarget* target = g_target.load();
  return target ? target->save_screen(x1, y1, x2, y2) : nullptr;
}

void ORTOLAN_WINAPI serve_restore_screen(ScreenHandle screen) {
  if (ServiceTarget* target = g_target.load()) target->restore_screen(screen);
}

int ORTOLAN_WINAPI serve_viewer(const char* path, const char* title, int, int, int, int,
                                unsigned flags) {
  ServiceTarget* target = g_target.load();
  // The four window coordinates are dropped; the target gets the path, title and flags.
  return target ? target->viewer(path, title, flags) : 0;
}

int ORTOLAN_WINAPI serve_editor(const char* path, const char* title, int, int, int, int, unsigned,
                                int, int) {
  ServiceTarget* target = g_target.load();
  return target ? target->editor(path, title) : 0;
}

}  // namespace

void bind_services(ServiceTarget* target) { g_target.store(target); }

ServiceTarget* bound_services() { return g_target.load(); }

void unbind_services(ServiceTarget* target) {
  ServiceTarget* expected = target;
  // Compares and clears in one step: if B was bound after A, unbinding A leaves B in place.
  g_target.compare_exchange_strong(expected, nullptr);
}

void fill_service_pointers(PluginStartupInfo* info) {
  info->GetMsg = serve_get_msg;
  info->Message = serve_message;
  info->Dialog = serve_dialog;
  info->Control = serve_control;
  info->SaveScreen = serve_save_screen;
  info->RestoreScreen = serve_restore_screen;
  info->Viewer = serve_viewer;
  info->Editor = serve_editor;
}

}  // namespace host

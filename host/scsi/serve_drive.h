// `ortolan serve-drive`: serves the SCSI layer's CD recorders as SCSI devices of the
// running Linux kernel, so that its sr and sg drivers, and any program that burns through
// them, use the virtual recorders of ORTOLAN_DRIVES as real drives. Each recorder becomes
// a TCM-User device of the kernel's SCSI target (configfs) behind a loopback fabric port;
// every command the kernel passes up (all but REPORT LUNS) goes to the recorder through
// the layer's ASPI entry points, and its status, sense and data go back.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace host {

// What keeps this system from serving drives, one message each, empty when nothing does:
// not root; configfs not mounted at SYS_ROOT/kernel/config; each of the kernel modules
// target_core_mod, target_core_user and tcm_loop that SYS_ROOT/module does not list.
// `sys_root` is "/sys" except in tests.
std::vector<std::string> serve_drive_obstacles(const std::string& sys_root, bool root);

// Serves until SIGINT, SIGTERM or SIGHUP, then takes every device down again. Prints a
// line per recorder with its device nodes when they are ready. Returns 0 after serving, 1
// when it could not serve (the reasons on `err`).
int run_serve_drive(std::ostream& out, std::ostream& err, const std::string& aspi_library_path);

}  // namespace host

#include "tests/support/run_program.h"

#include <sys/wait.h>

#include <cstdio>

#include "tests/support/plugin_session.h"
#include "tests/support/temp_dir.h"

namespace test_support {

std::string shell_quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ProgramRun run_host_program(const std::string& arguments, const std::string& environment,
                            const std::string& input) {
  return run_program(bin_dir() + "/ortolan-host", arguments, environment, input);
}

ProgramRun run_program(const std::string& program, const std::string& arguments,
                       const std::string& environment, const std::string& input,
                       const std::string& folder) {
  TempDir scratch;
  write_file(scratch.file("stdin"), input);
  const std::string command = (folder.empty() ? "" : "cd " + shell_quote(folder) + " && ") +
                              environment + " timeout 120 " + shell_quote(program) + " " +
                              arguments + " <" + shell_quote(scratch.file("stdin")) + " 2>" +
                              shell_quote(scratch.file("stderr"));
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = read_file(scratch.file("stderr")).value_or("");
  return run;
}

}  // namespace test_support

#!/usr/bin/env python3
"""Times Ortolan's command line against other tools on the benchmark corpora.

Each command runs as a child process with its output thrown away; the runner takes its
wall time and the peak resident memory of the child (and of any children it waited
for). Every command runs --runs times, the tools taking turns, and the median time and
the highest peak are kept. Targets are ratios to another tool measured in the same run,
so they hold on any machine; they are all declared in TARGETS below.

Usage: python3 bench/compare.py [--corpus NAME ...] [--runs N] [--timeout S]
                                [--json FILE] [--pending] [--tool NAME ...] [--no-build]
Exit status: 0 every target met, 1 a target failed or could not be measured,
2 bad command line or a corpus is missing.
"""

import argparse
import dataclasses
import fcntl
import json
import os
import platform
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(BENCH_DIR)
sys.path.insert(0, BENCH_DIR)
sys.dont_write_bytecode = True  # leave no cache files in the source tree
import make_corpus  # noqa: E402  (the corpora's stamps and locations)

RELEASE_DIR = os.path.join(REPO_DIR, "build", "release")
HOST_PROGRAM = os.path.join(RELEASE_DIR, "bin", "ortolan-host")
PEER_INSTALL_HINT = "apt-get install genisoimage xorriso"


@dataclasses.dataclass(frozen=True)
class Target:
    """`tool` on `corpus` must stay within these limits.

    time_ratio_max and mem_ratio_max are limits on the tool's median time and peak memory
    divided by those of `reference`; mem_mib_max is a limit in MiB that needs no reference.
    A pending target is only checked with --pending, until the command it measures exists.
    """
    corpus: str
    tool: str
    reference: str = None
    time_ratio_max: float = None
    mem_ratio_max: float = None
    mem_mib_max: float = None
    pending: bool = False

    def describe(self):
        """The target in one line, for --list."""
        limits = []
        if self.time_ratio_max is not None:
            limits.append("time <= %.3g x %s" % (self.time_ratio_max, self.reference))
        if self.mem_ratio_max is not None:
            limits.append("peak memory <= %.3g x %s" % (self.mem_ratio_max, self.reference))
        if self.mem_mib_max is not None:
            limits.append("peak memory <= %g MiB" % self.mem_mib_max)
        return "%-6s %-14s %s%s" % (self.corpus, self.tool, ", ".join(limits),
                                    "  (pending)" if self.pending else "")


TARGETS = [
    # Reading a folder into a layout and listing it.
    Target("many", "ortolan-ls", "genisoimage", time_ratio_max=1 / 3, mem_ratio_max=0.5),
    Target("flat", "ortolan-ls", "genisoimage", time_ratio_max=1 / 20),

    # Making an image: streaming costs little more than reading the files, and the peak
    # memory does not grow with the data.
    Target("bulk", "ortolan-image", "cat", time_ratio_max=1.15),
    Target("bulk", "ortolan-image", "genisoimage", time_ratio_max=1.0),
    Target("bulk", "ortolan-image", "xorriso", time_ratio_max=1.0),
    Target("bulk", "ortolan-image", mem_mib_max=64),
    Target("many", "ortolan-image", "genisoimage", time_ratio_max=0.5, mem_ratio_max=0.5),
    # An archive of the same files in one stream: the cost per file of reading them.
    Target("many", "ortolan-image", "tar", time_ratio_max=0.9),
    # Folders of thousands of files, most of them clashing in their 8.3 names in `clash`:
    # nothing in the layout may grow faster than the number of files.
    Target("flat", "ortolan-image", "genisoimage", time_ratio_max=0.1),
    Target("clash", "ortolan-image", "genisoimage", time_ratio_max=0.1),
    # The MD5 session checksums, taken while the image streams, against the image path
    # without them: on large files (the MD5 of the data) and on many small ones.
    Target("bulk", "ortolan-image", "ortolan-no-md5", time_ratio_max=1.05),
    Target("many", "ortolan-image", "ortolan-no-md5", time_ratio_max=1.05),
]


# --- The tools ---------------------------------------------------------------------------

@dataclasses.dataclass
class Tool:
    """A command to time: `argv(corpus_dir)` gives its command line."""
    name: str
    program: str  # what must exist for the tool to run (a path or a name on PATH)
    argv: object
    ours: bool = False  # runs our build: needs the release build and private settings


def corpus_files(corpus_dir):
    """Every file under `corpus_dir`, in a fixed order."""
    files = []
    for folder, subfolders, names in os.walk(corpus_dir):
        subfolders.sort()
        files.extend(os.path.join(folder, name) for name in sorted(names))
    return files


# Reads every file of the folder "$1" once, in the order of their sorted paths, and writes
# the bytes to standard output: as many cat processes as xargs needs to pass every path.
CAT_CORPUS = 'find "$1" -type f -print0 | LC_ALL=C sort -z | xargs -0 cat'

# An archive of the folder "$1" into a pipe: tar would not read the files at all if it saw
# its output was /dev/null.
TAR_CORPUS = 'tar -cf - "$1" | cat'


def make_tools(ls_has_summary):
    """The tools by name; `ls_has_summary` says whether our `ls` takes --summary."""
    ls_options = ["--summary"] if ls_has_summary else []
    tools = [
        Tool("ortolan-ls", HOST_PROGRAM,
             lambda d: [HOST_PROGRAM, "ls", *ls_options, d], ours=True),
        Tool("ortolan-image", HOST_PROGRAM,
             lambda d: [HOST_PROGRAM, "image", "-o", "/dev/null", d], ours=True),
        # The same image without the MD5 session checksums, as it was before them.
        Tool("ortolan-no-md5", HOST_PROGRAM,
             lambda d: [HOST_PROGRAM, "image", "--no-md5", "-o", "/dev/null", d], ours=True),
        Tool("genisoimage", "genisoimage",
             lambda d: ["genisoimage", "-J", "-quiet", "-o", "/dev/null", d]),
        Tool("xorriso", "xorriso",
             lambda d: ["xorriso", "-as", "mkisofs", "-J", "-quiet", "-o", "/dev/null", d]),
        # Reading every byte once: the floor for making an image of the corpus.
        Tool("cat", "cat", lambda d: ["/bin/sh", "-c", CAT_CORPUS, "cat", d]),
        # Every file examined, read and written into one stream, by the common archiver.
        Tool("tar", "tar", lambda d: ["/bin/sh", "-c", TAR_CORPUS, "tar", d]),
    ]
    return {tool.name: tool for tool in tools}


# --- Running one command -------------------------------------------------------------------

@dataclasses.dataclass
class Run:
    """What one run of a command did."""
    seconds: float = None
    peak_kib: int = None
    exit_code: int = None  # negative: killed by that signal
    timed_out: bool = False
    error: str = None  # could not start
    stderr_tail: str = ""

    def ok(self):
        return self.error is None and not self.timed_out and self.exit_code == 0

    def describe_failure(self, timeout):
        if self.error is not None:
            return self.error
        if self.timed_out:
            return "timed out after %g s" % timeout
        if self.exit_code < 0:
            return "killed by signal %d" % -self.exit_code
        return "exit status %d" % self.exit_code


def stderr_excerpt(path, max_lines=6, max_chars=800):
    """The first and last lines of the file `path`: where the reason for a failure is."""
    try:
        with open(path, "rb") as stream:
            head = stream.read(16384)
            stream.seek(0, os.SEEK_END)
            size = stream.tell()
            stream.seek(max(len(head), size - 16384))
            text = (head + stream.read()).decode("utf-8", "replace")
    except OSError:
        return ""
    lines = [line for line in text.strip().splitlines() if line.strip()]
    if len(lines) > max_lines:
        half = max_lines // 2
        lines = lines[:half] + ["..."] + lines[-half:]
    return "\n".join(line[:max_chars // max_lines] for line in lines)


def become_subreaper():
    """Makes orphaned descendants of this process its children; returns whether it worked.

    A child's peak memory as the kernel reports it includes the memory of the process it
    was started from, and this runner is far bigger than some of the tools it measures. So
    each command is started by a small shell that forks it and exits at once; the command
    then becomes our child, and its peak starts from the shell's few pages, not from ours.
    """
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        return libc.prctl(36, 1, 0, 0, 0) == 0  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        return False


SUBREAPER = become_subreaper()

# Starts "$@" in the background with its standard streams, tells us its process id on
# descriptor 3, and exits.
LAUNCHER = ["/bin/sh", "-c", '"$@" 3>&- & echo $! >&3', "launch"]


def wait_with_timeout(pid, deadline):
    """Waits for child `pid` until `deadline` (time.monotonic); returns (status, usage) or
    None when the deadline passed first."""
    try:
        pidfd = os.pidfd_open(pid)
    except (AttributeError, OSError):
        pidfd = None
    if pidfd is not None:
        # The descriptor becomes readable the moment the child ends: no polling delay.
        try:
            poller = select.poll()
            poller.register(pidfd, select.POLLIN)
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                if poller.poll(left * 1000):
                    break
        finally:
            os.close(pidfd)
        _, status, usage = os.wait4(pid, 0)
        return status, usage
    while time.monotonic() < deadline:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            return status, usage
        time.sleep(0.002)
    return None


def stop_group(group):
    """Kills what is left in process group `group` and reaps whichever are our children."""
    try:
        os.killpg(group, signal.SIGKILL)
    except OSError:
        return
    while True:
        try:
            os.waitpid(-group, 0)
        except ChildProcessError:
            return


def spawn(argv, env, stderr_path):
    """Starts `argv` in a process group of its own with stdin and stdout on /dev/null and
    stderr into `stderr_path`; returns (process id, process group)."""
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, stderr_path, os.O_WRONLY | os.O_TRUNC, 0),
    ]
    if not SUBREAPER:
        pid = os.posix_spawnp(argv[0], argv, env, file_actions=actions, setpgroup=0)
        return pid, pid
    reader, writer = os.pipe()
    try:
        actions.append((os.POSIX_SPAWN_DUP2, writer, 3))
        launcher = os.posix_spawn(LAUNCHER[0], LAUNCHER + argv, env, file_actions=actions,
                                  setpgroup=0)
    finally:
        os.close(writer)
    with os.fdopen(reader, "rb") as stream:
        reply = stream.read()
    os.wait4(launcher, 0)  # once it has gone, the command is our child
    try:
        return int(reply), launcher
    except ValueError:
        stop_group(launcher)
        raise OSError(0, "the launcher shell did not start the command") from None


def run_once(argv, env, timeout):
    """Runs `argv` once with stdin and stdout on /dev/null; returns its Run."""
    if shutil.which(argv[0], path=env.get("PATH")) is None:
        return Run(error="cannot start %s: not found" % argv[0])
    with tempfile.NamedTemporaryFile(prefix="bench-stderr-") as stderr_file:
        started = time.perf_counter()
        deadline = time.monotonic() + timeout
        try:
            pid, group = spawn(argv, env, stderr_file.name)
        except OSError as error:
            return Run(error="cannot start %s: %s" % (argv[0], error.strerror))
        try:
            waited = wait_with_timeout(pid, deadline)
            seconds = time.perf_counter() - started
        finally:
            # Whatever is still running (everything, after a time-out or Ctrl-C) must not
            # slow down the next run.
            stop_group(group)
        if waited is None:
            return Run(timed_out=True, stderr_tail=stderr_excerpt(stderr_file.name))
        status, usage = waited
        return Run(seconds=seconds, peak_kib=usage.ru_maxrss,
                   exit_code=os.waitstatus_to_exitcode(status),
                   stderr_tail=stderr_excerpt(stderr_file.name))


# --- Measuring tools on a corpus -----------------------------------------------------------

@dataclasses.dataclass
class Measurement:
    """All runs of one tool on one corpus."""
    tool: str
    argv: list = None
    runs: list = dataclasses.field(default_factory=list)
    unavailable: str = None  # why the tool did not run at all

    def failure(self, timeout):
        """Why this tool has no figures, or None when every run succeeded."""
        if self.unavailable:
            return self.unavailable
        for run in self.runs:
            if not run.ok():
                return run.describe_failure(timeout)
        return None if self.runs else "not run"

    def median_seconds(self):
        return statistics.median(run.seconds for run in self.runs)

    def peak_mib(self):
        return max(run.peak_kib for run in self.runs) / 1024


def warm_page_cache(corpus_dir):
    """Reads every file of the corpus once, so that no tool pays for the first read."""
    buffer = bytearray(1 << 20)
    for path in corpus_files(corpus_dir):
        with open(path, "rb", buffering=0) as stream:
            while stream.readinto(buffer):
                pass


def measure_corpus(corpus_dir, tools, unavailable, runs, timeout, env_for):
    """Runs each tool `runs` times on the corpus, taking turns; returns their Measurements.

    A tool named in `unavailable` (name -> reason) is not run; a tool that fails once is
    not run again.
    """
    measurements = {}
    for tool in tools:
        measurement = Measurement(tool.name)
        if tool.name in unavailable:
            measurement.unavailable = unavailable[tool.name]
        else:
            measurement.argv = tool.argv(corpus_dir)
        measurements[tool.name] = measurement
    warm_page_cache(corpus_dir)
    for round_number in range(runs):
        for tool in tools:
            measurement = measurements[tool.name]
            if measurement.unavailable or any(not run.ok() for run in measurement.runs):
                continue
            run = run_once(measurement.argv, env_for(tool), timeout)
            measurement.runs.append(run)
            state = "%.3f s, %.1f MiB" % (run.seconds, run.peak_kib / 1024) if run.ok() \
                else "FAILED (%s)" % run.describe_failure(timeout)
            print("  run %d/%d %-14s %s" % (round_number + 1, runs, tool.name, state),
                  file=sys.stderr)
    return measurements


# --- Checking targets ---------------------------------------------------------------------

@dataclasses.dataclass
class Check:
    """One limit of one target, and how the measurements met it."""
    corpus: str
    tool: str
    what: str  # "time" or "memory"
    reference: str  # None for a limit in MiB
    limit: float
    value: float = None  # the ratio, or MiB
    result: str = "FAIL"  # PASS, FAIL or N/A
    reason: str = ""

    def label(self):
        if self.reference is None:
            return "%s peak memory (MiB)" % self.tool
        return "%s %s / %s" % (self.tool, self.what, self.reference)


def evaluate(target, measurements, timeout):
    """The Checks of `target` against the corpus's measurements."""
    limits = [("time", target.time_ratio_max, target.reference),
              ("memory", target.mem_ratio_max, target.reference),
              ("memory", target.mem_mib_max, None)]
    checks = []
    for what, limit, reference in limits:
        if limit is None:
            continue
        check = Check(target.corpus, target.tool, what, reference, limit)
        checks.append(check)
        tool = measurements[target.tool]
        tool_failure = tool.failure(timeout)
        reference_failure = measurements[reference].failure(timeout) if reference else None
        if tool_failure:
            check.reason = "%s: %s" % (target.tool, tool_failure)
            continue
        if reference_failure:
            # Our tool did its part, but there is nothing to compare it with.
            check.result = "N/A"
            check.reason = "%s: %s" % (reference, reference_failure)
            continue
        if reference is None:
            check.value = tool.peak_mib()
        elif what == "time":
            check.value = tool.median_seconds() / measurements[reference].median_seconds()
        else:
            check.value = tool.peak_mib() / measurements[reference].peak_mib()
        check.result = "PASS" if check.value <= limit else "FAIL"
    return checks


# --- Building our tool -------------------------------------------------------------------

def run_quiet(argv, timeout):
    """Runs `argv` in the repository with output captured; returns (exit code, output)."""
    process = subprocess.Popen(argv, cwd=REPO_DIR, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    try:
        output, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        return None, output.decode("utf-8", "replace")
    except BaseException:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    return process.returncode, output.decode("utf-8", "replace")


def build_release(timeout):
    """Brings the shared release build up to date; returns None or why it failed."""
    os.makedirs(RELEASE_DIR, exist_ok=True)
    # The same lock as ./ortolan, so the two never build at the same time.
    with open(os.path.join(RELEASE_DIR, ".wrapper.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        steps = []
        if not os.path.exists(os.path.join(RELEASE_DIR, "build.ninja")):
            steps.append(["cmake", "--preset", "release"])
        steps.append(["cmake", "--build", "--preset", "release", "-j2",
                      "--target", "ortolan-host", "Ortolan", "wnaspi32"])
        for step in steps:
            code, output = run_quiet(step, timeout)
            if code != 0:
                tail = "\n".join(output.strip().splitlines()[-15:])
                state = "timed out" if code is None else "exit status %d" % code
                return "%s: %s\n%s" % (" ".join(step), state, tail)
    return None


def ls_takes_summary(env):
    """Whether the host's usage text offers `ls --summary`."""
    try:
        result = subprocess.run([HOST_PROGRAM, "--help"], env=env, capture_output=True,
                                timeout=60, stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return b"--summary" in result.stdout + result.stderr


# --- Output --------------------------------------------------------------------------------

def print_corpus(name, stamp, measurements, checks, runs, timeout):
    print()
    print("== %s: %s files in %s folders, %.1f MiB; median of %d runs ==" % (
        name, format(stamp["files"], ","), format(stamp["folders"], ","),
        stamp["bytes"] / make_corpus.MIB, runs))
    print("%-14s %10s %10s" % ("tool", "seconds", "peak MiB"))
    for measurement in measurements.values():
        failure = measurement.failure(timeout)
        if failure is None:
            print("%-14s %10.3f %10.1f" % (measurement.tool, measurement.median_seconds(),
                                           measurement.peak_mib()))
            continue
        state = "NOT RUN" if measurement.unavailable else "FAILED"
        print("%-14s %s: %s" % (measurement.tool, state, failure))
        stderr_tail = next((run.stderr_tail for run in measurement.runs if not run.ok()), "")
        for line in stderr_tail.splitlines():
            print("%14s | %s" % ("", line))
    if not checks:
        return
    print()
    print("%-38s %10s %10s  %s" % ("target", "measured", "limit", "result"))
    for check in checks:
        unit = "" if check.reference is None else "x"
        value = "-" if check.value is None else "%.3f%s" % (check.value, unit)
        limit = "<= %.3g%s" % (check.limit, unit)
        result = check.result + (" (%s)" % check.reason if check.reason else "")
        print("%-38s %10s %10s  %s" % (check.label(), value, limit, result))


def shorten(argv, keep=8):
    """`argv` for the report: long lists of files cut to their first few."""
    if argv is None or len(argv) <= keep:
        return argv
    return argv[:keep] + ["... %d more" % (len(argv) - keep)]


def json_report(args, corpora, timeout):
    """The whole run as a JSON-ready dictionary."""
    report = {
        "started": time.strftime("%Y-%m-%dT%H:%M:%S%z"),
        "machine": {"platform": platform.platform(), "cpus": os.cpu_count(),
                    "load_average": os.getloadavg()},
        "commit": subprocess.run(["git", "-C", REPO_DIR, "rev-parse", "HEAD"],
                                 capture_output=True, text=True).stdout.strip() or None,
        "runs": args.runs,
        "timeout_seconds": timeout,
        "corpora": {},
    }
    for name, (stamp, measurements, checks) in corpora.items():
        tools = {}
        for measurement in measurements.values():
            failure = measurement.failure(timeout)
            tools[measurement.tool] = {
                "command": shorten(measurement.argv),
                "seconds": [run.seconds for run in measurement.runs if run.ok()],
                "peak_kib": [run.peak_kib for run in measurement.runs if run.ok()],
                "median_seconds": None if failure else measurement.median_seconds(),
                "peak_mib": None if failure else measurement.peak_mib(),
                "failure": failure,
                "stderr_tail": next((r.stderr_tail for r in measurement.runs if not r.ok()),
                                    None),
            }
        report["corpora"][name] = {
            "files": stamp["files"], "folders": stamp["folders"], "bytes": stamp["bytes"],
            "tools": tools,
            "checks": [dataclasses.asdict(check) for check in checks],
        }
    return report


# --- Main ----------------------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(
        description="Time Ortolan against other tools on the benchmark corpora.")
    parser.add_argument("--corpus", action="append", choices=sorted(make_corpus.CORPORA),
                        help="measure only this corpus (repeatable; default: every corpus "
                             "with a target)")
    parser.add_argument("--runs", type=int, default=3, help="runs per command (default 3)")
    parser.add_argument("--timeout", type=float, default=600,
                        help="seconds one command may take before it is stopped (default 600)")
    parser.add_argument("--json", metavar="FILE", help="also write the results as JSON")
    parser.add_argument("--pending", action="store_true",
                        help="also check the targets of commands that are not there yet")
    parser.add_argument("--tool", action="append", default=[],
                        help="also measure this tool on each corpus, for information")
    parser.add_argument("--no-build", action="store_true",
                        help="use the release build as it is instead of bringing it up to date")
    parser.add_argument("--list", action="store_true", help="list the targets and stop")
    args = parser.parse_args(argv)
    if args.runs < 1 or args.timeout <= 0:
        parser.error("--runs and --timeout must be positive")

    targets = [t for t in TARGETS if args.pending or not t.pending]
    all_tools = make_tools(ls_has_summary=False)
    unknown = [name for name in args.tool if name not in all_tools]
    if unknown:
        parser.error("unknown tool %s (tools: %s)" % (", ".join(unknown),
                                                      ", ".join(sorted(all_tools))))
    if args.list:
        for target in TARGETS:
            print(target.describe())
        return 0
    corpus_names = args.corpus or [n for n in make_corpus.CORPORA
                                   if any(t.corpus == n for t in targets)]

    stamps = {}
    for name in corpus_names:
        stamps[name] = make_corpus.read_stamp(make_corpus.DEFAULT_ROOT, name)
        if stamps[name] is None:
            print("compare: corpus '%s' is missing or incomplete; make it with:\n"
                  "  python3 bench/make_corpus.py --corpus %s" % (name, name), file=sys.stderr)
            return 2

    # The tools each corpus needs: its targets' tools and references, then any extras.
    needed = {}
    for name in corpus_names:
        names = []
        for target in targets:
            if target.corpus == name:
                names += [target.tool] + ([target.reference] if target.reference else [])
        names += args.tool
        needed[name] = list(dict.fromkeys(names))

    with tempfile.TemporaryDirectory(prefix="ortolan-bench-config-") as config_home:
        # Our tool keeps its settings here, never in the user's own.
        ours_env = dict(os.environ, XDG_CONFIG_HOME=config_home, ORTOLAN_DRIVES="")
        ours_env.pop("ORTOLAN_NO_MD5", None)  # the checksums as by default
        peers_env = dict(os.environ)

        unavailable = {}
        uses_ours = any(all_tools[t].ours for names in needed.values() for t in names)
        if uses_ours and not args.no_build:
            print("compare: bringing the release build up to date", file=sys.stderr)
            failure = build_release(timeout=3600)
            if failure:
                print("compare: the release build failed:\n" + failure, file=sys.stderr)
                for tool in all_tools.values():
                    if tool.ours:
                        unavailable[tool.name] = "the release build failed"
        tools = make_tools(ls_takes_summary(ours_env) if uses_ours else False)
        for tool in tools.values():
            if tool.name in unavailable:
                continue
            if shutil.which(tool.program) is None:
                if tool.ours:
                    unavailable[tool.name] = "%s is not built" % tool.program
                else:
                    unavailable[tool.name] = "%s is not installed (%s)" % (tool.program,
                                                                           PEER_INSTALL_HINT)
        missing_peers = sorted({t for names in needed.values() for t in names
                                if t in unavailable and not tools[t].ours})
        if missing_peers:
            print("compare: %s not found; install with: %s" % (", ".join(missing_peers),
                                                               PEER_INSTALL_HINT),
                  file=sys.stderr)

        print("Load average %.2f %.2f %.2f on %d processors" % (*os.getloadavg(),
                                                              os.cpu_count()))
        results = {}
        for name in corpus_names:
            corpus_dir = os.path.join(make_corpus.DEFAULT_ROOT, name)
            print("compare: measuring %s" % name, file=sys.stderr)
            measurements = measure_corpus(
                corpus_dir, [tools[t] for t in needed[name]], unavailable, args.runs,
                args.timeout, lambda tool: ours_env if tool.ours else peers_env)
            checks = [check for target in targets if target.corpus == name
                      for check in evaluate(target, measurements, args.timeout)]
            results[name] = (stamps[name], measurements, checks)
            print_corpus(name, stamps[name], measurements, checks, args.runs, args.timeout)
            sys.stdout.flush()

    all_checks = [check for _, _, checks in results.values() for check in checks]
    counts = {result: sum(c.result == result for c in all_checks)
              for result in ("PASS", "FAIL", "N/A")}
    print()
    print("%d checks: %d pass, %d fail, %d not measured" % (
        len(all_checks), counts["PASS"], counts["FAIL"], counts["N/A"]))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as stream:
            json.dump(json_report(args, results, args.timeout), stream, indent=1)
            stream.write("\n")
    return 0 if counts["PASS"] == len(all_checks) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

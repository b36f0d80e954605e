#!/usr/bin/env python3
"""Burns a layout onto a virtual recorder through the plug-in and holds it against
`ortolan-host image` of the same layout, measured in the same run.

Two measurements, each with its targets:

- throughput: the `burn` corpus (600 MiB) burnt to a virtual CD-R without speed
  emulation, its capacity raised to fit, against the same layout written as an image file
  into the same folder. Throughput is the image's median time divided by the burn's
  (target >= 0.8); the burn's peak memory must stay within the transfer ring (buf_size,
  2 MiB by default) + 16 MiB. The disc is then compared with the image file byte for byte.
- speed: the same layout burnt at speed=52 with BURN-free off and the default ring while
  a load process per core keeps every core busy (started here, stopped after the burn and
  bounded in time whatever happens). Target: no underrun (no WRITE answered 3/0C/09). The
  lowest fills seen are reported: of the ring, from the progress boxes, and of the drive's
  buffer, from the `buffer=` figures of the recorder's command log.

The burn is driven by build/release/bin/ortolan-burn-run (bench/burn/burn_run.cc), which
loads the plug-in module in the host library as `ortolan-host` does, copies the layout in
and answers the write dialog with recorder 0 chosen.

Usage: python3 bench/burn.py [--runs N] [--timeout S] [--quick] [--skip-speed]
                             [--skip-throughput] [--json FILE] [--no-build]
--quick measures a 32 MiB layout made on the spot, once, and needs no corpus.
Exit status: 0 every target met, 1 a target missed or could not be measured, 2 bad
command line or the corpus is missing.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)
sys.dont_write_bytecode = True
import compare  # noqa: E402  (running and timing commands, the release build)
import make_corpus  # noqa: E402

BIN_DIR = os.path.join(compare.RELEASE_DIR, "bin")
HOST_PROGRAM = compare.HOST_PROGRAM
BURN_PROGRAM = os.path.join(BIN_DIR, "ortolan-burn-run")
PLUGIN_MODULE = os.path.join(BIN_DIR, "Ortolan.so")

CORPUS = "burn"
THROUGHPUT_RATIO_MIN = 0.8
RING_BYTES = 2 * 1024 * 1024  # buf_size as the plug-in's settings have it by default
MEMORY_ALLOWANCE_MIB = 16
SPEED = 52
MAX_CAPACITY = 449849  # blocks: the largest capacity a virtual disc takes
# Fixed times for the image's own dates, so that the burn and the image file are the same
# bytes.
SOURCE_DATE_EPOCH = "1700000000"


def build(timeout):
    """Brings the release build and the burn driver up to date; None or why it failed."""
    failure = compare.build_release(timeout)
    if failure:
        return failure
    code, output = compare.run_quiet(
        ["cmake", "--build", "--preset", "release", "-j2", "--target", "ortolan-burn-run"], timeout)
    if code != 0:
        return "building ortolan-burn-run failed:\n" + "\n".join(output.strip().splitlines()[-15:])
    return None


def make_quick_layout(folder):
    """Eight files of 4 MiB (32 MiB) of seeded bytes in `folder`."""
    import random
    rng = random.Random("ortolan-bench-burn-quick")
    block = rng.randbytes(1024 * 1024)
    os.makedirs(folder)
    for number in range(8):
        with open(os.path.join(folder, "take-%d.raw" % number), "wb") as stream:
            for part in range(4):
                stream.write(block[part * 4096:] + block[:part * 4096])


def remove(*paths):
    for path in paths:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass


def same_bytes(image, disc):
    """Whether `disc` starts with the bytes of `image`."""
    size = os.path.getsize(image)
    if os.path.getsize(disc) < size:
        return False
    with open(image, "rb") as a, open(disc, "rb") as b:
        while True:
            chunk = a.read(1 << 22)
            if not chunk:
                return True
            if b.read(len(chunk)) != chunk:
                return False


def drive_entry(disc, *options):
    return ",".join(["virtual:cdr:" + disc, "capacity=%d" % MAX_CAPACITY, *options])


def measure_throughput(layout, work, env, runs, timeout):
    """Times image and burn `runs` times in turn; returns the figures and checks."""
    image_file = os.path.join(work, "image.iso")
    disc = os.path.join(work, "disc")
    commands = {
        "image to a file": ([HOST_PROGRAM, "image", "-q", "-o", image_file, layout],
                            dict(env, ORTOLAN_DRIVES=""), lambda: remove(image_file)),
        "image to /dev/null": ([HOST_PROGRAM, "image", "-q", "-o", "/dev/null", layout],
                               dict(env, ORTOLAN_DRIVES=""), lambda: None),
        "burn": ([BURN_PROGRAM, PLUGIN_MODULE, layout], dict(env, ORTOLAN_DRIVES=drive_entry(disc)),
                 lambda: remove(disc, disc + ".state")),
    }
    results = {name: [] for name in commands}
    compare.warm_page_cache(layout)
    for round_number in range(runs):
        for name, (argv, command_env, prepare) in commands.items():
            if any(not run.ok() for run in results[name]):
                continue
            prepare()
            run = compare.run_once(argv, command_env, timeout)
            results[name].append(run)
            state = "%.3f s, %.1f MiB" % (run.seconds, run.peak_kib / 1024) if run.ok() \
                else "FAILED (%s)" % run.describe_failure(timeout)
            print("  run %d/%d %-20s %s" % (round_number + 1, runs, name, state), file=sys.stderr)

    figures = {}
    for name, runs_of in results.items():
        failed = next((run for run in runs_of if not run.ok()), None)
        if failed or not runs_of:
            figures[name] = {"failure": failed.describe_failure(timeout) if failed else "not run",
                             "stderr_tail": failed.stderr_tail if failed else ""}
        else:
            figures[name] = {"median_seconds": statistics.median(r.seconds for r in runs_of),
                             "seconds": [r.seconds for r in runs_of],
                             "peak_mib": max(r.peak_kib for r in runs_of) / 1024}
    checks = []
    burn, image = figures["burn"], figures["image to a file"]
    if "failure" in burn:
        checks.append(("burn throughput / image", None, ">= %.2f" % THROUGHPUT_RATIO_MIN, "FAIL",
                       "burn: " + burn["failure"]))
        checks.append(("burn peak memory (MiB)", None, "<= %g" % (RING_BYTES / 2**20 + MEMORY_ALLOWANCE_MIB),
                       "FAIL", "burn: " + burn["failure"]))
        return figures, checks
    if "failure" in image:
        checks.append(("burn throughput / image", None, ">= %.2f" % THROUGHPUT_RATIO_MIN, "N/A",
                       "image: " + image["failure"]))
    else:
        ratio = image["median_seconds"] / burn["median_seconds"]
        checks.append(("burn throughput / image", ratio, ">= %.2f" % THROUGHPUT_RATIO_MIN,
                       "PASS" if ratio >= THROUGHPUT_RATIO_MIN else "FAIL", ""))
        identical = same_bytes(image_file, disc)
        figures["disc is the image"] = identical
        checks.append(("disc == image file", None, "byte for byte", "PASS" if identical else "FAIL", ""))
    limit = RING_BYTES / 2**20 + MEMORY_ALLOWANCE_MIB
    checks.append(("burn peak memory (MiB)", burn["peak_mib"], "<= %g" % limit,
                   "PASS" if burn["peak_mib"] <= limit else "FAIL", ""))
    null = figures["image to /dev/null"]
    if "failure" not in null:
        figures["throughput ratio to image to /dev/null"] = null["median_seconds"] / burn["median_seconds"]
    return figures, checks


def start_load(seconds):
    """One busy process per core, each ending by itself after `seconds`; their group."""
    processes = []
    for _ in range(os.cpu_count() or 1):
        processes.append(subprocess.Popen(
            ["timeout", "-s", "KILL", str(int(seconds)), "/bin/sh", "-c", "while :; do :; done"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True))
    return processes


# Sleeps 4 ms over and over and prints each new longest oversleep: how long the machine
# left a sleeping process without a processor while the burn ran.
STALL_PROBE = """
import sys, time
longest = 0.0
while True:
    start = time.monotonic()
    time.sleep(0.004)
    late = time.monotonic() - start - 0.004
    if late > longest:
        longest = late
        print(longest, flush=True)
"""


def steal_seconds():
    """Processor time the hypervisor gave to others, summed over every processor (/proc/stat),
    or None where the system does not tell."""
    try:
        with open("/proc/stat", encoding="ascii") as stream:
            fields = stream.readline().split()
        return int(fields[8]) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def start_stall_probe(seconds):
    return subprocess.Popen(["timeout", "-s", "KILL", str(int(seconds)), sys.executable, "-c", STALL_PROBE],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def stop_stall_probe(probe):
    """The longest stall the probe saw, in seconds (None if it saw none)."""
    try:
        os.killpg(probe.pid, signal.SIGKILL)
    except OSError:
        pass
    output, _ = probe.communicate()
    lines = output.decode("ascii", "replace").split()
    return float(lines[-1]) if lines else None


def stop_load(processes):
    for process in processes:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except OSError:
            pass
        process.wait()


def log_figures(log):
    """(WRITEs, WRITEs that found the buffer run dry, lowest drive buffer fill in bytes or
    None) from the recorder's command log."""
    writes = underruns = 0
    lowest = None
    with open(log, encoding="ascii", errors="replace") as stream:
        for line in stream:
            if not line.startswith("2A "):
                continue
            writes += 1
            if "sense=3/0C/09" in line:
                underruns += 1
            match = re.search(r" buffer=(\d+)", line)
            if match:
                fill = int(match.group(1))
                lowest = fill if lowest is None else min(lowest, fill)
    return writes, underruns, lowest


def measure_speed(layout, work, env, timeout, layout_bytes):
    """Burns at speed=52 with both cores busy; returns the figures and checks."""
    disc = os.path.join(work, "disc")
    log = os.path.join(work, "commands.log")
    remove(disc, disc + ".state", log)
    expected = layout_bytes / (SPEED * 150 * 1024)
    bound = min(timeout, expected * 3 + 60)
    command_env = dict(env, ORTOLAN_DRIVES=drive_entry(disc, "speed=%d" % SPEED, "log=" + log))
    compare.warm_page_cache(layout)
    load = start_load(bound)
    probe = start_stall_probe(bound)
    steal_before = steal_seconds()
    started = time.monotonic()
    try:
        result = subprocess.run([BURN_PROGRAM, PLUGIN_MODULE, layout], env=command_env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=bound)
        seconds = time.monotonic() - started
        output = result.stdout.decode("utf-8", "replace")
        failure = None if result.returncode == 0 else "exit status %d" % result.returncode
    except subprocess.TimeoutExpired:
        seconds, output, failure = time.monotonic() - started, "", "timed out after %g s" % bound
    finally:
        steal_after = steal_seconds()
        longest_stall = stop_stall_probe(probe)
        stop_load(load)
    report = {}
    for line in output.splitlines():
        if line.startswith("{"):
            report = json.loads(line)
    writes, underruns, lowest_drive = log_figures(log) if os.path.exists(log) else (0, 0, None)
    figures = {"seconds": seconds, "expected_seconds": expected, "load_processes": len(load),
               "writes": writes, "underruns": underruns,
               "lowest_drive_buffer_bytes": lowest_drive,
               "lowest_ring_percent": report.get("lowest_ring_percent"),
               "longest_stall_seconds": longest_stall,
               "steal_seconds": None if steal_before is None or steal_after is None
               else steal_after - steal_before,
               "drive_buffer_seconds": 2 * 1024 * 1024 / (SPEED * 150 * 1024),
               "boxes": report.get("boxes"), "failure": failure}
    ok = failure is None and underruns == 0 and writes > 0
    reason = failure or ("%d WRITEs found the buffer run dry" % underruns if underruns else "")
    checks = [("underruns at speed %d under load" % SPEED, underruns, "0", "PASS" if ok else "FAIL", reason)]
    return figures, checks


def print_checks(checks):
    print("%-34s %10s %14s  %s" % ("target", "measured", "limit", "result"))
    for name, value, limit, result, reason in checks:
        shown = "-" if value is None else ("%.3f" % value if isinstance(value, float) else str(value))
        print("%-34s %10s %14s  %s" % (name, shown, limit, result + (" (%s)" % reason if reason else "")))


def main(argv):
    parser = argparse.ArgumentParser(description="Burn to a virtual recorder against image.")
    parser.add_argument("--runs", type=int, default=3, help="runs of each command (default 3)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds a command may take")
    parser.add_argument("--quick", action="store_true",
                        help="a 32 MiB layout made on the spot, one run (no corpus needed)")
    parser.add_argument("--skip-speed", action="store_true", help="leave out the speed=52 burn")
    parser.add_argument("--skip-throughput", action="store_true",
                        help="leave out the throughput and memory measurement")
    parser.add_argument("--json", metavar="FILE", help="also write the figures as JSON")
    parser.add_argument("--no-build", action="store_true", help="use the release build as it is")
    args = parser.parse_args(argv)
    if args.runs < 1 or args.timeout <= 0:
        parser.error("--runs and --timeout must be positive")
    runs = 1 if args.quick else args.runs

    if not args.no_build:
        print("burn: bringing the release build up to date", file=sys.stderr)
        failure = build(timeout=3600)
        if failure:
            print("burn: the build failed:\n" + failure, file=sys.stderr)
            return 1
    for program in (HOST_PROGRAM, BURN_PROGRAM, PLUGIN_MODULE):
        if not os.path.exists(program):
            print("burn: %s is not built" % program, file=sys.stderr)
            return 1

    with tempfile.TemporaryDirectory(prefix="ortolan-bench-burn-") as work:
        if args.quick:
            layout = os.path.join(work, "layout")
            make_quick_layout(layout)
        else:
            stamp = make_corpus.read_stamp(make_corpus.DEFAULT_ROOT, CORPUS)
            if stamp is None:
                print("burn: corpus '%s' is missing or incomplete; make it with:\n"
                      "  python3 bench/make_corpus.py --corpus %s" % (CORPUS, CORPUS), file=sys.stderr)
                return 2
            layout = os.path.join(make_corpus.DEFAULT_ROOT, CORPUS)
        layout_bytes = sum(os.path.getsize(path) for path in compare.corpus_files(layout))
        config = os.path.join(work, "config")
        os.mkdir(config)
        # Our programs keep their settings here, never in the user's own.
        env = dict(os.environ, XDG_CONFIG_HOME=config, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH)

        print("Load average %.2f %.2f %.2f on %d processors; layout %.1f MiB" % (
            *os.getloadavg(), os.cpu_count(), layout_bytes / 2**20))
        throughput, checks = {}, []
        if not args.skip_throughput:
            print("burn: measuring throughput", file=sys.stderr)
            throughput, checks = measure_throughput(layout, work, env, runs, args.timeout)
            print()
            print("== throughput: median of %d runs ==" % runs)
        for name in throughput and ("image to a file", "image to /dev/null", "burn"):
            figures = throughput[name]
            if "failure" in figures:
                print("%-20s FAILED: %s" % (name, figures["failure"]))
                for line in figures["stderr_tail"].splitlines():
                    print("%20s | %s" % ("", line))
            else:
                print("%-20s %8.3f s %8.1f MiB  %7.1f MiB/s" % (
                    name, figures["median_seconds"], figures["peak_mib"],
                    layout_bytes / 2**20 / figures["median_seconds"]))
        report = {"layout_bytes": layout_bytes, "runs": runs, "throughput": throughput,
                  "load_average": os.getloadavg()}
        speed_checks = []
        if not args.skip_speed:
            print("burn: burning at speed %d with every core busy" % SPEED, file=sys.stderr)
            speed, speed_checks = measure_speed(layout, work, env, args.timeout, layout_bytes)
            report["speed"] = speed
            print()
            print("== speed %d, BURN-free off, default ring, %d load processes ==" % (
                SPEED, speed["load_processes"]))
            lowest_drive = speed["lowest_drive_buffer_bytes"]
            print("burn %.1f s (%.1f s at %dx), %d WRITEs, lowest ring fill %s, lowest drive "
                  "buffer fill %s" % (
                      speed["seconds"], speed["expected_seconds"], SPEED, speed["writes"],
                      "-" if speed["lowest_ring_percent"] is None else "%d %%" % speed["lowest_ring_percent"],
                      "-" if lowest_drive is None else "%d KiB (%.0f %%)" % (
                          lowest_drive // 1024, 100.0 * lowest_drive / (2 * 1024 * 1024))))
            if speed["longest_stall_seconds"] is not None:
                print("longest stall of a sleeping process meanwhile: %.3f s (the drive buffer lasts "
                      "%.3f s at %dx)" % (speed["longest_stall_seconds"], speed["drive_buffer_seconds"], SPEED))
            if speed["steal_seconds"] is not None:
                print("processor time taken by the hypervisor meanwhile: %.2f s" % speed["steal_seconds"])
        all_checks = checks + speed_checks
        print()
        print_checks(all_checks)
        report["checks"] = [dict(zip(("target", "value", "limit", "result", "reason"), c))
                            for c in all_checks]
        if args.json:
            with open(args.json, "w", encoding="utf-8") as stream:
                json.dump(report, stream, indent=1)
                stream.write("\n")
    return 0 if all(c[3] == "PASS" for c in all_checks) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""What the MD5 checksums cost, measured in one run on one layout:

- verify: `ortolan-host burn --verify` onto an unthrottled virtual CD-R (no speed=)
  against the same burn without --verify, taking turns; target: the verified burn takes
  at most twice as long (median of --runs).
- checksums: `ortolan-host image -o /dev/null` of the same layout with the default
  checksums against --no-md5; target: at most 1.05 times as long. The image path is what
  bench/compare.py measures on its corpora; this is the same command on this layout.

The burns take the `burn` corpus (600 MiB, which fits a CD) when it is there, the images
the `bulk` corpus (960 MiB, more than a CD holds) when it is there (python3
bench/make_corpus.py --corpus burn --corpus bulk); either missing, or with --quick, that
pair takes 64 MiB made on the spot.

Usage: python3 bench/verify.py [--runs N] [--timeout S] [--quick] [--json FILE] [--no-build]
Exit status: 0 every target met, 1 a target missed or could not be measured.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)
sys.dont_write_bytecode = True
import compare  # noqa: E402  (running and timing commands, the release build)

HOST_PROGRAM = compare.HOST_PROGRAM
VERIFY_RATIO_MAX = 2.0
CHECKSUM_RATIO_MAX = 1.05
MAX_CAPACITY = 449849


def make_quick_layout(folder):
    """Sixteen files of 4 MiB (64 MiB) of seeded bytes in `folder`."""
    import random
    rng = random.Random("ortolan-bench-verify-quick")
    block = rng.randbytes(1024 * 1024)
    os.makedirs(folder)
    for number in range(16):
        with open(os.path.join(folder, "take-%d.raw" % number), "wb") as stream:
            for part in range(4):
                stream.write(block[part * 4096:] + block[:part * 4096])


def remove(*paths):
    for path in paths:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass


def timed_in_turn(commands, runs, timeout):
    """Runs each (argv, env, prepare) of `commands` `runs` times in turn; median seconds
    per name, or the failure."""
    results = {name: [] for name in commands}
    for round_number in range(runs):
        for name, (argv, env, prepare) in commands.items():
            prepare()
            run = compare.run_once(argv, env, timeout)
            results[name].append(run)
            state = "%.3f s" % run.seconds if run.ok() else "FAILED (%s)" % run.describe_failure(timeout)
            print("  run %d/%d %-28s %s" % (round_number + 1, runs, name, state), file=sys.stderr)
    figures = {}
    for name, runs_of in results.items():
        failed = next((run for run in runs_of if not run.ok()), None)
        figures[name] = ({"failure": failed.describe_failure(timeout)} if failed else
                         {"median_seconds": statistics.median(r.seconds for r in runs_of),
                          "seconds": [r.seconds for r in runs_of]})
    return figures


def ratio_check(name, figures, numerator, denominator, limit):
    top, bottom = figures[numerator], figures[denominator]
    if "failure" in top or "failure" in bottom:
        return (name, None, "<= %.2f" % limit, "FAIL",
                (top.get("failure") or bottom.get("failure")))
    ratio = top["median_seconds"] / bottom["median_seconds"]
    return (name, ratio, "<= %.2f" % limit, "PASS" if ratio <= limit else "FAIL", "")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--json")
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args(argv)
    if not args.no_build:
        failure = compare.build_release(args.timeout)
        if failure:
            print(failure, file=sys.stderr)
            return 1
    with tempfile.TemporaryDirectory(prefix="ortolan-verify-bench-") as work:
        quick = os.path.join(work, "layout")

        def corpus_or_quick(name):
            if not args.quick and compare.make_corpus.read_stamp(compare.make_corpus.DEFAULT_ROOT,
                                                                 name) is not None:
                return os.path.join(compare.make_corpus.DEFAULT_ROOT, name)
            if not os.path.exists(quick):
                make_quick_layout(quick)
            return quick

        burn_layout = corpus_or_quick("burn")  # bulk would not fit the disc
        image_layout = corpus_or_quick("bulk")
        for layout in sorted({burn_layout, image_layout}):
            compare.warm_page_cache(layout)
        disc = os.path.join(work, "disc")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
        env.pop("ORTOLAN_NO_MD5", None)
        burn_env = dict(env, ORTOLAN_DRIVES="virtual:cdr:%s,capacity=%d" % (disc, MAX_CAPACITY))
        image_env = dict(env, ORTOLAN_DRIVES="")
        fresh_disc = lambda: remove(disc, disc + ".state")  # noqa: E731
        figures = timed_in_turn({
            "burn": ([HOST_PROGRAM, "burn", "-q", "--no-eject", burn_layout], burn_env,
                     fresh_disc),
            "burn --verify": ([HOST_PROGRAM, "burn", "-q", "--no-eject", "--verify", burn_layout],
                              burn_env, fresh_disc),
            "image (checksums)": ([HOST_PROGRAM, "image", "-q", "-o", "/dev/null", image_layout],
                                  image_env, lambda: None),
            "image --no-md5": ([HOST_PROGRAM, "image", "-q", "--no-md5", "-o", "/dev/null",
                                image_layout], image_env, lambda: None),
        }, args.runs, args.timeout)
        checks = [
            ratio_check("burn --verify / burn", figures, "burn --verify", "burn", VERIFY_RATIO_MAX),
            ratio_check("image checksums / --no-md5", figures, "image (checksums)",
                        "image --no-md5", CHECKSUM_RATIO_MAX),
        ]
    print("burns: %s\nimages: %s" % (burn_layout, image_layout))
    for name, figure in figures.items():
        print("  %-28s %s" % (name, "%.3f s" % figure["median_seconds"] if "median_seconds" in figure
                                else "FAILED: " + figure["failure"]))
    for name, value, target, verdict, note in checks:
        shown = "%.3fx" % value if value is not None else "-"
        print("  %-30s %-9s %-8s %s %s" % (name, shown, target, verdict, note))
    if args.json:
        with open(args.json, "w") as stream:
            json.dump({"burn_layout": burn_layout, "image_layout": image_layout, "figures": figures,
                       "checks": [list(c) for c in checks]}, stream, indent=2)
    return 0 if all(c[3] == "PASS" for c in checks) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

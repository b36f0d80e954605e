#!/usr/bin/env python3
"""Makes the benchmark corpora: deterministic folder trees that compare.py times tools on.

Every run makes byte-identical trees (same names, sizes, contents and modification
times), because each corpus draws everything from its own seeded random generator in a
fixed order. A corpus is built in a hidden `.NAME.partial` folder and renamed to NAME when
it is whole; only then does its stamp file `NAME.stamp` say it is complete. A corpus whose
stamp says complete with the current recipe is skipped; anything else is rebuilt from
scratch.

Usage: python3 bench/make_corpus.py [--corpus NAME ...] [--root DIR] [--force] [--list]
"""

import argparse
import json
import os
import random
import shutil
import sys
import time

# Raise when a recipe below changes what it makes, so that old corpora are rebuilt.
RECIPE_VERSION = 1

DEFAULT_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpora")

# Every file and folder gets this modification time, so that images made from a corpus
# are the same from one machine to the next.
FIXED_MTIME_NS = 1_688_212_800 * 1_000_000_000  # 2023-07-01 12:00:00 UTC

MIB = 1024 * 1024


class Writer:
    """Writes files and folders with fixed times, counting what it wrote."""

    def __init__(self):
        self.files = 0
        self.folders = 0
        self.bytes = 0

    def folder(self, path):
        """Creates the folder `path` (its parent must exist)."""
        os.mkdir(path)
        self.folders += 1

    def file(self, path, chunks):
        """Creates `path` holding the concatenation of `chunks` (bytes-like objects)."""
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            for chunk in chunks:
                view = memoryview(chunk)
                while view:
                    written = os.write(fd, view)
                    self.bytes += written
                    view = view[written:]
            os.utime(fd, ns=(FIXED_MTIME_NS, FIXED_MTIME_NS))
        finally:
            os.close(fd)
        self.files += 1

    @staticmethod
    def fix_folder_times(top):
        """Gives every folder under `top`, and `top`, the fixed time (after they are filled)."""
        for folder, _, _ in os.walk(top, topdown=False):
            os.utime(folder, ns=(FIXED_MTIME_NS, FIXED_MTIME_NS))


class BytePool:
    """A block of seeded random bytes; file contents are slices of it."""

    def __init__(self, rng, size):
        self.data = memoryview(rng.randbytes(size))

    def slice(self, rng, length):
        """`length` bytes starting at a random place; `length` may exceed the pool."""
        chunks = []
        while length > 0:
            start = rng.randrange(len(self.data))
            take = min(length, len(self.data) - start)
            chunks.append(self.data[start:start + take])
            length -= take
        return chunks


# --- Realistic names for the `many` corpus ---------------------------------------------

WORDS = (
    "report notes draft final backup photo scan invoice budget letter summary agenda "
    "project holiday family music track album video clip lecture slides chapter thesis "
    "data export import archive old new copy misc temp review plan minutes contract "
    "receipt travel garden recipe kitchen school homework manual guide readme setup "
    "config sample test result figure chart table index log january march june "
    "october spring summer autumn winter alpha beta gamma delta north south east west"
).split()

EXTENSIONS = (
    ".txt", ".doc", ".docx", ".pdf", ".jpg", ".jpeg", ".png", ".gif", ".mp3", ".wav",
    ".csv", ".xls", ".xlsx", ".html", ".md", ".json", ".xml", ".zip", ".tar.gz", ".bak",
    ".ini", ".log", ".dat", ".c", ".h", ".py", "",
)

SEPARATORS = (" ", "_", "-", ".", "")


def style_word(rng, word):
    """The word in one of the ways people write words in names."""
    pick = rng.random()
    if pick < 0.35:
        return word
    if pick < 0.7:
        return word.capitalize()
    if pick < 0.85:
        return word.upper()
    # Mixed case, as in camel-case product names or sloppy typing.
    return "".join(c.upper() if rng.random() < 0.3 else c for c in word)


def make_stem(rng):
    """A name without extension: a few words, separators and sometimes a number or date."""
    parts = [style_word(rng, rng.choice(WORDS)) for _ in range(rng.randint(1, 4))]
    pick = rng.random()
    if pick < 0.25:
        parts.append(str(rng.randint(1, 999)))
    elif pick < 0.35:
        parts.append("%04d-%02d-%02d" % (rng.randint(1995, 2024), rng.randint(1, 12),
                                         rng.randint(1, 28)))
    elif pick < 0.45:
        parts.append("(%d)" % rng.randint(1, 9))
    separator = rng.choice(SEPARATORS)
    if separator == "":
        # Run the words together, as in "FinalReport2"; capitalise so it stays readable.
        return "".join(p[:1].upper() + p[1:] for p in parts)
    return separator.join(parts)


def make_name(rng, with_extension, taken):
    """A fresh name of 5 to 40 characters, unique in `taken` even ignoring case.

    Names never start with a dot (hidden files) and never start or end with a space or
    a dot, which some systems refuse or strip.
    """
    while True:
        name = make_stem(rng)
        if with_extension:
            name += rng.choice(EXTENSIONS)
        name = name.strip(" .")
        if 5 <= len(name) <= 40 and name.lower() not in taken:
            taken.add(name.lower())
            return name


# --- The corpora ---------------------------------------------------------------------

def make_many(top, writer):
    """1,000 folders, each holding one subfolder of 100 files of 0 to 4 KiB."""
    rng = random.Random("ortolan-bench-many")
    pool = BytePool(rng, 8 * MIB)
    top_names = set()
    for _ in range(1000):
        folder = os.path.join(top, make_name(rng, False, top_names))
        writer.folder(folder)
        subfolder = os.path.join(folder, make_name(rng, False, set()))
        writer.folder(subfolder)
        file_names = set()
        for _ in range(100):
            name = make_name(rng, True, file_names)
            size = rng.randint(0, 4096)
            writer.file(os.path.join(subfolder, name), pool.slice(rng, size))


def make_flat(top, writer):
    """30,000 files of 0 to 3,000 bytes in one folder, Record-000001.dat and so on."""
    rng = random.Random("ortolan-bench-flat")
    pool = BytePool(rng, 4 * MIB)
    for number in range(1, 30_001):
        size = rng.randint(0, 3000)
        writer.file(os.path.join(top, "Record-%06d.dat" % number), pool.slice(rng, size))


def make_bulk(top, writer):
    """48 files of about 20 MiB each, most of them not a whole number of 2048-byte blocks."""
    rng = random.Random("ortolan-bench-bulk")
    pool = BytePool(rng, 32 * MIB)
    for number in range(1, 49):
        size = 20 * MIB + rng.randint(-256 * 1024, 256 * 1024)
        if number % 4 == 0:
            size -= size % 2048  # a few end exactly on a block boundary
        # Long runs from the pool: the contents differ from file to file but writing stays
        # as fast as copying memory.
        chunks = []
        remaining = size
        while remaining > 0:
            start = rng.randrange(len(pool.data) // 2)
            take = min(remaining, len(pool.data) - start)
            chunks.append(pool.data[start:start + take])
            remaining -= take
        writer.file(os.path.join(top, "Session Take %02d.raw" % number), chunks)


def make_burn(top, writer):
    """30 files of 20 MiB, 600 MiB in all: a layout that fits a CD, for the burn benchmark."""
    rng = random.Random("ortolan-bench-burn")
    pool = BytePool(rng, 32 * MIB)
    for number in range(1, 31):
        chunks = []
        remaining = 20 * MIB
        while remaining > 0:
            start = rng.randrange(len(pool.data) // 2)
            take = min(remaining, len(pool.data) - start)
            chunks.append(pool.data[start:start + take])
            remaining -= take
        writer.file(os.path.join(top, "Burn Take %02d.raw" % number), chunks)


def make_clash(top, writer):
    """5,000 small files whose names agree in their first eight characters."""
    rng = random.Random("ortolan-bench-clash")
    pool = BytePool(rng, 4 * MIB)
    for number in range(1, 5001):
        size = rng.randint(200, 6000)
        writer.file(os.path.join(top, "photo_2023-07-%05d.jpg" % number), pool.slice(rng, size))


CORPORA = {
    "many": (make_many, "1,000 folders x 1 subfolder x 100 files of 0-4 KiB, varied names"),
    "flat": (make_flat, "30,000 files of 0-3,000 bytes in one folder"),
    "bulk": (make_bulk, "48 files of about 20 MiB"),
    "clash": (make_clash, "5,000 small files named photo_2023-07-NNNNN.jpg in one folder"),
    "burn": (make_burn, "30 files of 20 MiB (600 MiB), for bench/burn.py"),
}


# --- Stamps and building ------------------------------------------------------------

def stamp_path(root, name):
    return os.path.join(root, name + ".stamp")


def write_stamp(root, name, stamp):
    """Replaces the stamp of corpus `name` in one step."""
    temporary = stamp_path(root, name) + ".tmp"
    with open(temporary, "w", encoding="utf-8") as stream:
        json.dump(stamp, stream, indent=1)
        stream.write("\n")
    os.rename(temporary, stamp_path(root, name))


def read_stamp(root, name):
    """The stamp of corpus `name` when it is whole and from the current recipe, else None."""
    try:
        with open(stamp_path(root, name), encoding="utf-8") as stream:
            stamp = json.load(stream)
    except (OSError, ValueError):
        return None
    if not isinstance(stamp, dict) or stamp.get("recipe") != RECIPE_VERSION:
        return None
    if not stamp.get("complete") or not os.path.isdir(os.path.join(root, name)):
        return None
    return stamp


class NotOurs(Exception):
    """A folder where a corpus goes holds something this script did not make."""


def build(root, name, force):
    """Makes corpus `name` under `root` unless it is already there; returns its stamp."""
    if not force:
        stamp = read_stamp(root, name)
        if stamp is not None:
            print("%-6s up to date: %d files, %.1f MiB" % (name, stamp["files"],
                                                           stamp["bytes"] / MIB))
            return stamp
    maker, _ = CORPORA[name]
    final = os.path.join(root, name)
    partial = os.path.join(root, "." + name + ".partial")
    # Only a folder with a stamp beside it is ours to delete.
    if os.path.lexists(final) and not os.path.exists(stamp_path(root, name)):
        raise NotOurs("%s exists but is not a corpus made here; move it away first" % final)
    # An incomplete stamp first: an interrupted run is never taken for a whole corpus, and
    # the next run knows that what it finds is its own.
    write_stamp(root, name, {"corpus": name, "recipe": RECIPE_VERSION, "complete": False})
    for leftover in (partial, final):
        if os.path.lexists(leftover):
            print("%-6s removing incomplete or outdated %s" % (name, leftover))
            shutil.rmtree(leftover)
    os.makedirs(partial)
    started = time.perf_counter()
    writer = Writer()
    maker(partial, writer)
    Writer.fix_folder_times(partial)
    os.rename(partial, final)
    stamp = {"corpus": name, "recipe": RECIPE_VERSION, "complete": True,
             "files": writer.files, "folders": writer.folders, "bytes": writer.bytes}
    write_stamp(root, name, stamp)
    print("%-6s made %d files, %.1f MiB in %.1f s" % (name, writer.files, writer.bytes / MIB,
                                                     time.perf_counter() - started))
    return stamp


def main(argv):
    parser = argparse.ArgumentParser(description="Make the benchmark corpora.")
    parser.add_argument("--corpus", action="append", choices=sorted(CORPORA),
                        help="make only this corpus (repeatable; default: all)")
    parser.add_argument("--root", default=DEFAULT_ROOT,
                        help="folder the corpora go in (default: %(default)s)")
    parser.add_argument("--force", action="store_true",
                        help="rebuild even when a corpus is up to date")
    parser.add_argument("--list", action="store_true", help="list the corpora and stop")
    args = parser.parse_args(argv)
    if args.list:
        for name, (_, description) in CORPORA.items():
            print("%-6s %s" % (name, description))
        return 0
    os.makedirs(args.root, exist_ok=True)
    for name in args.corpus or list(CORPORA):
        try:
            build(args.root, name, args.force)
        except (OSError, NotOurs) as error:
            print("%s: cannot make the corpus: %s" % (name, error), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env bash
# The kernel preset: boots the test guest once (tests/kernel/run-guest.sh) with our
# release build and the checks of guest-tests.sh, over a small tree of test files made
# here, and a pressed disc (an ISO 9660 image of part of it) in the machine's own IDE
# CD-ROM drive.
#
#   run-kernel-tests.sh BUILD_BIN_DIR
set -euo pipefail
here="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"
[[ $# -eq 1 ]] || { echo "usage: run-kernel-tests.sh BUILD_BIN_DIR" >&2; exit 2; }
for program in qemu-system-x86_64 busybox xorriso cdrskin wodim sg_raw isoinfo; do
  command -v "$program" >/dev/null || {
    echo "kernel tests: $program missing (packages qemu-system-x86, linux-image-amd64, busybox-static," \
         "xorriso, cdrskin, wodim, sg3-utils, genisoimage)" >&2
    exit 1
  }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/data"
mkdir -p "$data/one/folder/deeper" "$data/two" "$data/three"
printf 'the first session\n' >"$data/one/readme.txt"
head -c 300000 /dev/urandom >"$data/one/folder/random.bin"
printf 'a name with spaces\n' >"$data/one/folder/deeper/with spaces.txt"
head -c 100000 /dev/urandom >"$data/two/second.bin"
printf 'the second session\n' >"$data/two/second.txt"
printf 'the third session\n' >"$data/three/third.txt"
# Enough to keep a recorder at 1x busy for about fifteen seconds.
mkdir -p "$data/slow"
head -c 2400000 /dev/urandom >"$data/slow/slow.bin"
xorriso -as mkisofs -quiet -J -o "$work/pressed.iso" "$data/one" 2>/dev/null

ORTOLAN_GUEST_CDROM="$work/pressed.iso" "$here/run-guest.sh" "$1" "$here/guest-tests.sh" "$data"

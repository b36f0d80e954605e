#!/usr/bin/env bash
# Boots the kernel test guest once under QEMU (TCG; KVM with ORTOLAN_GUEST_ACCEL=kvm) and
# reports how its script ended.
#
#   run-guest.sh BUILD_BIN_DIR GUEST_SCRIPT [FILE_OR_DIR...]
#
# The guest's serial console goes to standard output as it comes. The guest script
# prints "PASS: WHAT" and "FAIL: WHAT: WHY" lines; the exit status is 0 when the guest
# reached its end ("GUEST-EXIT 0") without a FAIL line, 1 otherwise (a failed check, a
# guest that did not finish within ORTOLAN_GUEST_TIMEOUT seconds, default 480, or one
# that panicked). ORTOLAN_GUEST_CDROM=ISO puts ISO into the machine's own IDE CD-ROM drive.
set -euo pipefail
here="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"
[[ $# -ge 2 ]] || { echo "usage: run-guest.sh BUILD_BIN_DIR GUEST_SCRIPT [FILE...]" >&2; exit 2; }
command -v qemu-system-x86_64 >/dev/null ||
  { echo "run-guest: qemu-system-x86_64 missing (install qemu-system-x86)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$here/build-guest.sh" "$1" "$2" "$work/initramfs.cpio.gz" "${@:3}"
kernel="$("$here/build-guest.sh" --kernel)"

# TCG unless ORTOLAN_GUEST_ACCEL says otherwise: where /dev/kvm is itself a nested
# hypervisor's, a KVM guest's kernel can stop for good right after "Probing EDD" (seen on
# our shared build machine, also with -cpu host), and the run would only end at the timeout.
# ORTOLAN_GUEST_ACCEL=kvm takes KVM where it is known to work.
accel="${ORTOLAN_GUEST_ACCEL:-tcg}"
cdrom=()
[[ -n "${ORTOLAN_GUEST_CDROM:-}" ]] &&
  cdrom=(-drive "file=$ORTOLAN_GUEST_CDROM,media=cdrom,if=ide,readonly=on")
timeout "${ORTOLAN_GUEST_TIMEOUT:-480}" qemu-system-x86_64 -machine "accel=$accel" -m 1024 \
  -nographic -no-reboot -kernel "$kernel" -initrd "$work/initramfs.cpio.gz" \
  -append "console=ttyS0 quiet panic=-1" "${cdrom[@]}" </dev/null | sed -u 's/\r//g' |
  tee "$work/console.log" || true

if ! grep -q '^GUEST-EXIT ' "$work/console.log"; then
  echo "run-guest: the guest did not finish (timed out or crashed)" >&2
  exit 1
fi
status="$(grep '^GUEST-EXIT ' "$work/console.log" | tail -n 1 | cut -d' ' -f2)"
failures="$(grep -c '^FAIL: ' "$work/console.log" || true)"
passes="$(grep -c '^PASS: ' "$work/console.log" || true)"
echo "run-guest: $passes passed, $failures failed, guest script status $status"
[[ "$status" == 0 && "$failures" == 0 ]]

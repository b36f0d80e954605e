#!/bin/sh
# The kernel preset's checks, run inside the guest (busybox sh) by its init. Prints
# "PASS: WHAT" or "FAIL: WHAT: WHY" for each check; run-guest.sh counts them.
# /test/data holds the files burnt; the discs live in /tmp.
cd /tmp
data=/test/data

pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1: $2"; }
# check NAME COMMAND...: runs COMMAND, its output kept in /tmp/last.out.
check() {
  name="$1"; shift
  if "$@" >/tmp/last.out 2>&1; then pass "$name"; return 0; fi
  fail "$name" "status $?: $(tail -n 8 /tmp/last.out | tr '\n' '|')"
  return 1
}
show() { echo "--- $1"; cat "$1" 2>/dev/null; echo "---"; }

# compare_tree MOUNTED SOURCE: every file of SOURCE equals the one in MOUNTED.
compare_tree() {
  (cd "$2" && find . -type f) | while read -r file; do
    cmp "$2/$file" "$1/$file" || { echo "differs: $file"; return 1; }
  done
}

# mount_and_compare NAME DEVICE SOURCE...: the kernel's iso9660 driver mounts DEVICE
# (its last session) and every file of each SOURCE is there, equal.
mount_and_compare() {
  name="$1" device="$2"; shift 2
  if ! mount -t iso9660 -o ro "$device" /mnt >/tmp/last.out 2>&1; then
    fail "$name" "mount $device: $(cat /tmp/last.out)"; return 1
  fi
  for source in "$@"; do
    if ! compare_tree /mnt "$source" >/tmp/last.out 2>&1; then
      fail "$name" "$(cat /tmp/last.out | tr '\n' '|')"; umount /mnt; return 1
    fi
  done
  umount /mnt
  pass "$name"
}

# Serving: two recorders, a CD-R and a CD-RW, with their command logs.
ORTOLAN_DRIVES="virtual:cdr:/tmp/cdr,log=/tmp/cdr.log;virtual:cdrw:/tmp/cdrw,log=/tmp/cdrw.log" \
  ortolan serve-drive >/tmp/serve.out 2>/tmp/serve.err &
server=$!
for i in $(seq 1 100); do
  grep -q '^serving' /tmp/serve.out 2>/dev/null && break
  sleep 0.2
done
show /tmp/serve.out
show /tmp/serve.err
node() { grep "^recorder $1 " /tmp/serve.out | awk "{ print \$(NF - $2) }"; }
cdr_sr=$(node 0 1) cdr_sg=$(node 0 0) cdrw_sr=$(node 1 1) cdrw_sg=$(node 1 0)
if [ -b "$cdr_sr" ] && [ -c "$cdr_sg" ] && [ -b "$cdrw_sr" ] && [ -c "$cdrw_sg" ]; then
  pass "serve-drive: $cdr_sr $cdr_sg $cdrw_sr $cdrw_sg"
else
  fail "serve-drive" "no device nodes"
  exit 1
fi

check "sg_inq on the served CD-R" sg_inq "$cdr_sg" && grep -q 'VIRTUAL CD-R' /tmp/last.out ||
  show /tmp/last.out

# xorriso: a first session on the CD-R, a second appended, the table of contents.
check "xorriso first session" xorriso -outdev "$cdr_sr" -write_type tao -map "$data/one" / -commit ||
  show /tmp/last.out
mount_and_compare "kernel mounts xorriso's first session" "$cdr_sr" "$data/one"

kill -TERM $server
wait $server
echo "serve-drive ended with $?"
show /tmp/serve.err
echo "--- the CD-R's log (first 60 commands)"; grep -v "^4A\|^00 00\|^12 00\|^43\|^25\|^51\|^52 01 00 00 00 01\|^46" /tmp/cdr.log | head -n 60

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

# readers_agree DEVICE: isoinfo and xorriso list the same names of the last session as
# the kernel's mount listed in /tmp/by-kernel.list (Rock Ridge names where the disc has
# them, else Joliet, as the kernel reads it). Prints what differs. (The kernel holds a
# mounted disc for itself, as xorriso holds a drive: unmount first.)
readers_agree() {
  xorriso -indev "$1" -toc >/tmp/xorriso.out 2>&1 || { cat /tmp/xorriso.out; return 1; }
  start=$(grep '^ISO session' /tmp/xorriso.out | tail -n 1 | awk -F, '{ print $2 }' | tr -d ' ')
  names=-J tree=norock
  isoinfo -d -i "$1" -T "${start:-0}" | grep -q 'Rock Ridge signatures' && names=-R tree=any
  isoinfo -f $names -i "$1" -T "${start:-0}" | sort >/tmp/by-isoinfo.list
  xorriso -read_fs $tree -indev "$1" -find / >/tmp/xorriso.out 2>&1 || { cat /tmp/xorriso.out; return 1; }
  grep "^'/." /tmp/xorriso.out | grep -v "^'/'\$" | sed "s/^'//; s/'\$//" | sort >/tmp/by-xorriso.list
  [ -s /tmp/by-kernel.list ] || { echo "the kernel lists nothing"; return 1; }
  diff /tmp/by-kernel.list /tmp/by-isoinfo.list >/tmp/isoinfo.diff &&
    diff /tmp/by-kernel.list /tmp/by-xorriso.list >/tmp/xorriso.diff && return 0
  sed 's/^/isoinfo: /' /tmp/isoinfo.diff
  sed 's/^/xorriso: /' /tmp/xorriso.diff 2>/dev/null
  return 1
}

# mount_and_compare NAME DEVICE SOURCE...: the kernel's iso9660 driver mounts DEVICE
# (its last session) and every file of each SOURCE is there, equal; isoinfo and xorriso
# list what the kernel lists.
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
  (cd /mnt && find . ! -name .) | sed 's|^\.||' | sort >/tmp/by-kernel.list
  umount /mnt
  if ! readers_agree "$device" >/tmp/last.out 2>&1; then
    fail "$name" "readers disagree: $(head -n 12 /tmp/last.out | tr '\n' '|')"; return 1
  fi
  pass "$name"
}

# A pressed disc in the machine's own IDE CD-ROM drive, found without ORTOLAN_DRIVES
# before anything is served: read through the kernel, and a burn refused.
pressed_sr=$(ls /sys/bus/scsi/devices/*/block 2>/dev/null | grep '^sr' | head -n 1)
if check "ortolan info finds the pressed disc's drive" ortolan info && grep -q 'QEMU' /tmp/last.out; then
  check "ortolan ls --disc reads the pressed disc" ortolan ls --disc -d 0 &&
    grep -q 'random.bin' /tmp/last.out || show /tmp/last.out
  ortolan burn -q -d 0 --no-eject "$data/two" >/tmp/last.out 2>&1
  status=$?
  [ $status = 1 ] && [ -s /tmp/last.out ] && pass "a burn onto the pressed disc is refused (status 1)" ||
    fail "a burn onto the pressed disc is refused" "status $status: $(tr '\n' '|' </tmp/last.out)"
  show /tmp/last.out
else
  show /tmp/last.out
fi
mount_and_compare "kernel mounts the pressed disc" "/dev/${pressed_sr:-sr0}" "$data/one"

# Serving: two recorders, a CD-R and a CD-RW, with their command logs.
# Three more CD-Rs take the same first session from us, xorriso and wodim, for their
# command logs side by side.
side="virtual:cdr:/tmp/by-us,log=/tmp/by-us.log;virtual:cdr:/tmp/by-xorriso,log=/tmp/by-xorriso.log"
side="$side;virtual:cdr:/tmp/by-wodim,log=/tmp/by-wodim.log"
# Two slow CD-Rs for two programs at once.
side="$side;virtual:cdr:/tmp/slow-us,speed=1,log=/tmp/slow-us.log"
side="$side;virtual:cdr:/tmp/slow-xorriso,speed=1,log=/tmp/slow-xorriso.log"
# Three CD-RWs (recorders 7 to 9), each written by us and then erased by us, xorriso and
# cdrskin, for their erase commands side by side.
side="$side;virtual:cdrw:/tmp/erase-us;virtual:cdrw:/tmp/erase-xorriso;virtual:cdrw:/tmp/erase-cdrskin"
# A CD-R (recorder 10) for a burn of Unix names, links and modes.
side="$side;virtual:cdr:/tmp/rock"
# A CD-R (recorder 11) whose first session xorriso writes with Rock Ridge, continued by us.
side="$side;virtual:cdr:/tmp/rock-continued"
# A CD-R (recorder 12) for a burn that ejects the disc at its end.
side="$side;virtual:cdr:/tmp/eject,log=/tmp/eject.log"
# A CD-R (recorder 13) for a burn without Rock Ridge: Joliet names only.
side="$side;virtual:cdr:/tmp/joliet"
ORTOLAN_DRIVES="virtual:cdr:/tmp/cdr,log=/tmp/cdr.log;virtual:cdrw:/tmp/cdrw,log=/tmp/cdrw.log;$side" \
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

export HOME=/tmp LANG=C.UTF-8
# xorriso: a first session on the CD-R, a second appended, the table of contents.
# (xorriso chooses session at once on a blank CD unless told otherwise; the recorder
# writes track at once only.)
check "xorriso first session" xorriso -outdev "$cdr_sr" -write_type tao -joliet on -map "$data/one" / -commit ||
  show /tmp/last.out
mount_and_compare "kernel mounts xorriso's first session" "$cdr_sr" "$data/one"
show /tmp/cdr.state
check "xorriso appends a second session" \
  xorriso -dev "$cdr_sr" -write_type tao -joliet on -map "$data/two" /two -commit || show /tmp/last.out
mkdir -p /tmp/both && cp -r "$data/one/." /tmp/both/ && cp -r "$data/two" /tmp/both/two
mount_and_compare "kernel mounts the second session, with the first's files" "$cdr_sr" /tmp/both
check "xorriso -toc" xorriso -outdev "$cdr_sr" -toc && show /tmp/last.out
grep -c '^ISO session' /tmp/last.out | grep -q '^2$' && pass "xorriso sees two sessions" ||
  fail "xorriso sees two sessions" "$(grep session /tmp/last.out | tr '\n' '|')"

# Our own continue through the kernel: a third session on the CD-R. (Our import reads
# Joliet or ISO 9660 names, not Rock Ridge: hence -joliet on above.)
check "ortolan burn --continue through sg" \
  env ORTOLAN_DRIVES="sg:$cdr_sg" ortolan burn -q -d 0 --no-eject --continue "$data/three/" ||
  show /tmp/last.out
cp -r "$data/three/." /tmp/both/
mount_and_compare "kernel mounts our third session, with the others' files" "$cdr_sr" /tmp/both
# And xorriso after us: a fourth session appended to the one we continued.
check "xorriso appends a fourth session after ours" \
  xorriso -dev "$cdr_sr" -write_type tao -joliet on -map "$data/three" /four -commit || show /tmp/last.out
cp -r "$data/three" /tmp/both/four
mount_and_compare "kernel mounts xorriso's fourth session, with ours and the others' files" "$cdr_sr" /tmp/both

# The write parameters each session was written with (MODE SELECT's page 05: write type,
# multi-session and track mode, data block type, session format): Mode 1 by xorriso,
# Mode 2 Form 1 by us, on one disc.
echo "--- every write parameters page sent to the CD-R, in order (xorriso twice, us, xorriso)"
sed -n 's/^55 .* out=\(.\{40\}\).*/\1/p' /tmp/cdr.log | cut -c17-40 | uniq

# The CD-RW: our burn, xorriso's blank, cdrskin and wodim.
check "ortolan burn through sg" \
  env ORTOLAN_DRIVES="sg:$cdrw_sg" ortolan burn -q -d 0 --no-eject "$data/one/" || show /tmp/last.out
mount_and_compare "kernel mounts our first session" "$cdrw_sr" "$data/one"
check "xorriso -blank as_needed" xorriso -outdev "$cdrw_sr" -blank as_needed || show /tmp/last.out
check "ortolan image for the other burners" ortolan image -q -o /tmp/two.iso "$data/two/" ||
  show /tmp/last.out
check "cdrskin -tao -multi" cdrskin -v dev="$cdrw_sr" -tao -multi /tmp/two.iso || show /tmp/last.out
mount_and_compare "kernel mounts cdrskin's session" "$cdrw_sr" "$data/two"
check "cdrskin -msinfo" cdrskin dev="$cdrw_sr" -msinfo && show /tmp/last.out
check "cdrskin -atip" cdrskin dev="$cdrw_sr" -atip || show /tmp/last.out
check "cdrskin blank=fast" cdrskin dev="$cdrw_sr" blank=fast || show /tmp/last.out
# A test write by each runs to its end and leaves the blank disc as it was.
cp /tmp/cdrw.state /tmp/cdrw.state.before
for who in cdrskin wodim; do
  node=$cdrw_sg; [ $who = cdrskin ] && node=$cdrw_sr
  check "$who -dummy" $who -v dev="$node" -dummy -tao /tmp/two.iso || show /tmp/last.out
  cmp -s /tmp/cdrw.state /tmp/cdrw.state.before && pass "$who -dummy left the disc as it was" ||
    fail "$who -dummy left the disc as it was" "$(cat /tmp/cdrw.state)"
done
check "wodim -tao -multi" wodim dev="$cdrw_sg" -tao -multi /tmp/two.iso || show /tmp/last.out
mount_and_compare "kernel mounts wodim's session" "$cdrw_sr" "$data/two"
check "wodim -msinfo" wodim dev="$cdrw_sg" -msinfo && show /tmp/last.out
check "wodim -atip" wodim dev="$cdrw_sg" -atip || show /tmp/last.out
check "ortolan erase through sg" env ORTOLAN_DRIVES="sg:$cdrw_sg" ortolan erase -d 0 ||
  show /tmp/last.out
# The disc we erased takes another program's first session.
check "xorriso burns the disc we erased" \
  xorriso -outdev "$cdrw_sr" -write_type tao -joliet on -map "$data/three" / -commit || show /tmp/last.out
mount_and_compare "kernel mounts xorriso's session on the disc we erased" "$cdrw_sr" "$data/three"

# The same first session by each, for the side-by-side table (tests/kernel/README.md),
# each under strace for the time-out every command is sent with (the drive never sees it).
traced() { who="$1"; shift; strace -f -qq -xx -e trace=ioctl -o "/tmp/strace-$who.txt" "$@"; }
# timeouts WHO: each operation code WHO sent through SG_IO with its time-out in ms.
timeouts() {
  sed -n 's/.*SG_IO, {.*cmdp="\\x\(..\)[^"]*".*timeout=\([0-9]*\).*/\1 \2/p' "/tmp/strace-$1.txt" |
    tr a-f A-F | sort -u | tr '\n' ' '
  echo
}
check "side by side: ours" traced us env ORTOLAN_DRIVES="sg:$(node 2 0)" ortolan burn -q -d 0 --no-eject "$data/two/"
check "side by side: xorriso" traced xorriso xorriso -outdev "$(node 3 1)" -write_type tao -map "$data/two" / -commit
check "side by side: wodim" traced wodim wodim dev="$(node 4 0)" -tao -multi /tmp/two.iso
for who in us xorriso wodim; do
  echo "--- first session by $who"
  grep -v '^00 \|^4A \|^12 00 00 00 24' "/tmp/by-$who.log" | sed 's/ out=\(.\{40\}\).*/ out=\1.../' |
    uniq -c
  echo "--- time-outs of $who (operation code, ms): $(timeouts "$who")"
done
# Our first session taken up by xorriso: a second session appended to it.
check "xorriso appends a session to our first" \
  xorriso -dev "$(node 2 1)" -write_type tao -joliet on -map "$data/three" /three -commit || show /tmp/last.out
mkdir -p /tmp/ours-then-xorriso && cp -r "$data/two/." /tmp/ours-then-xorriso/ &&
  cp -r "$data/three" /tmp/ours-then-xorriso/three
mount_and_compare "kernel mounts xorriso's session after our first, with ours" "$(node 2 1)" /tmp/ours-then-xorriso
# Our eject at the end of a burn: a 6-byte START STOP UNIT (eject, immediate) reaches the
# drive, whatever length the plug-in gives it.
if check "ortolan burn that ejects, through sg" traced eject env ORTOLAN_DRIVES="sg:$(node 12 0)" \
  ortolan burn -q -d 0 "$data/two/"; then
  echo "--- START STOP UNIT of our burn (drive log; SG_IO)"
  grep '^1B' /tmp/eject.log
  grep -o 'cmd_len=[0-9]*, cmdp="\\x1b[^"]*"' /tmp/strace-eject.txt
  grep -q '^1B 01 00 00 02 00 data=' /tmp/eject.log &&
    ! grep -q '^1B \([0-9A-F][0-9A-F] \)\{6\}' /tmp/eject.log &&
    pass "our eject reaches the drive as a 6-byte START STOP UNIT" ||
    fail "our eject reaches the drive as a 6-byte START STOP UNIT" "$(grep '^1B' /tmp/eject.log | tr '\n' '|')"
else
  show /tmp/last.out
fi
# The same erase by each, after a session of ours on each CD-RW: the BLANK and what
# follows it (the immediate bit, how the end is awaited, START STOP UNIT).
for n in 7 8 9; do
  env ORTOLAN_DRIVES="sg:$(node $n 0)" ortolan burn -q -d 0 --no-eject "$data/two/" >/tmp/last.out 2>&1 ||
    show /tmp/last.out
done
check "side by side: our erase" traced erase-us env ORTOLAN_DRIVES="sg:$(node 7 0)" ortolan erase -d 0
check "side by side: xorriso's erase" traced erase-xorriso xorriso -outdev "$(node 8 1)" -blank as_needed
check "side by side: cdrskin's erase" traced erase-cdrskin cdrskin dev="$(node 9 1)" blank=fast
for who in us xorriso cdrskin; do
  echo "--- erase by $who: from BLANK on (SG_IO commands, time-out in ms)"
  sed -n 's/.*SG_IO, {.*cmdp="\([^"]*\)".*timeout=\([0-9]*\).*/\1 \2/p' "/tmp/strace-erase-$who.txt" |
    sed 's/\\x//g' | tr a-f A-F | sed -n '/^A1/,$p' | uniq -c | head -n 20
done
# Each of the three discs is blank again for the kernel: nothing to mount.
for n in 7 8 9; do
  if env ORTOLAN_DRIVES="sg:$(node $n 0)" ortolan info >/tmp/last.out 2>&1 &&
    grep -q 'disc: blank' /tmp/last.out; then
    pass "disc $n blank after its erase"
  else
    fail "disc $n blank after its erase" "$(tr '\n' '|' </tmp/last.out)"
  fi
done

# Two programs at once on one served drive: while one burns, the second is told the drive
# is busy, and the first's burn is whole.
# wait_for_write LOG: waits until the first WRITE is in LOG.
wait_for_write() {
  for i in $(seq 1 300); do grep -q '^2A' "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
# told_busy NAME COMMAND...: COMMAND fails and says the device is busy.
told_busy() {
  name="$1"; shift
  if "$@" >/tmp/busy.out 2>&1; then
    fail "$name" "it went ahead: $(tail -n 4 /tmp/busy.out | tr '\n' '|')"
  elif grep -qi 'busy' /tmp/busy.out; then
    pass "$name"; show /tmp/busy.out
  else
    fail "$name" "refused without saying busy: $(tail -n 4 /tmp/busy.out | tr '\n' '|')"
  fi
}
ORTOLAN_DRIVES="sg:$(node 5 0)" ortolan burn -q -d 0 --no-eject "$data/slow/" >/tmp/first.out 2>&1 &
first=$!
if wait_for_write /tmp/slow-us.log; then
  # The whole slow burn takes about 16 s: ours is refused at once, and wodim, which waits
  # five seconds for the drive before it gives up, comes before xorriso.
  told_busy "while we burn, a second burn of ours is told the drive is busy" \
    env ORTOLAN_DRIVES="sg:$(node 5 0)" ortolan burn -q -d 0 --no-eject "$data/two/"
  told_busy "while we burn, wodim is told the drive is busy" wodim dev="$(node 5 0)" -tao -multi /tmp/two.iso
  told_busy "while we burn, xorriso is told the drive is busy" \
    xorriso -outdev "$(node 5 1)" -write_type tao -map "$data/two" / -commit
else
  fail "our slow burn" "no WRITE reached the drive"
fi
wait $first && pass "our burn beside them is whole" || fail "our burn beside them" "$(tr '\n' '|' </tmp/first.out)"
mount_and_compare "kernel mounts our burn made beside them" "$(node 5 1)" "$data/slow"
xorriso -outdev "$(node 6 1)" -write_type tao -map "$data/slow" / -commit >/tmp/first.out 2>&1 &
first=$!
if wait_for_write /tmp/slow-xorriso.log; then
  told_busy "while xorriso burns, our burn is told the drive is busy" \
    env ORTOLAN_DRIVES="sg:$(node 6 0)" ortolan burn -q -d 0 --no-eject "$data/two/"
else
  fail "xorriso's slow burn" "no WRITE reached the drive"
fi
wait $first && pass "xorriso's burn beside ours is whole" || fail "xorriso's burn beside ours" "$(tail -n 4 /tmp/first.out | tr '\n' '|')"
mount_and_compare "kernel mounts xorriso's burn made beside ours" "$(node 6 1)" "$data/slow"

# Rock Ridge through the kernel: a 199-byte name, names Joliet does not take, links to a
# file and to a folder, an executable and a private file come back from the kernel's mount
# with every name, link target and mode; so do folders 12 levels deep (relocated in the
# ISO 9660 tree) beside a folder named like the relocation folder, which the kernel does
# not show.
rr=/tmp/rr
mkdir -p "$rr/folder"
echo inside >"$rr/folder/inside"
long="$(awk 'BEGIN { while (i++ < 195) printf "n" }').txt"
echo long >"$rr/$long"
for name in 'a:b' 'c*d' 'e?f' 'g\h'; do echo "$name" >"$rr/$name"; done
echo run >"$rr/tool"; chmod 755 "$rr/tool"
echo secret >"$rr/private"; chmod 600 "$rr/private"
ln -s tool "$rr/link-to-file"; ln -s folder "$rr/link-to-folder"; ln -s /etc/hostname "$rr/absolute"
mkdir -p "$rr/deep/a/b/c/d/e/f/g/h/i/j/k" "$rr/rr_moved"
echo bottom >"$rr/deep/a/b/c/d/e/f/g/h/i/j/k/bottom"
echo moved >"$rr/deep/a/b/c/d/e/f/g/moved"; chmod 755 "$rr/deep/a/b/c/d/e/f/g/moved"
ln -s moved "$rr/deep/a/b/c/d/e/f/g/link"
echo mine >"$rr/rr_moved/mine"
# unix_view DIR: each entry of DIR with its mode, or a link with its target.
unix_view() {
  (cd "$1" && find . ! -name . | sort | while read -r entry; do
    if [ -L "$entry" ]; then echo "$entry -> $(readlink "$entry")"; else echo "$entry $(stat -c %a "$entry")"; fi
  done)
}
if check "ortolan burn of Unix names, links and modes through sg" \
  env ORTOLAN_DRIVES="sg:$(node 10 0)" ortolan burn -q -d 0 --no-eject "$rr/"; then
  if mount -t iso9660 -o ro "$(node 10 1)" /mnt >/tmp/last.out 2>&1; then
    unix_view "$rr" >/tmp/rr-source.list
    unix_view /mnt >/tmp/rr-kernel.list
    compare_tree /mnt "$rr" >/tmp/rr-data.out 2>&1
    data_status=$?
    umount /mnt
    if diff /tmp/rr-source.list /tmp/rr-kernel.list >/tmp/last.out 2>&1 && [ $data_status = 0 ]; then
      pass "kernel mounts Rock Ridge names, links and modes as they were"
    else
      fail "kernel mounts Rock Ridge names, links and modes" "$(cat /tmp/last.out /tmp/rr-data.out | tr '\n' '|')"
    fi
  else
    fail "kernel mounts Rock Ridge names, links and modes" "mount: $(cat /tmp/last.out)"
  fi
else
  show /tmp/last.out
fi

# Without Rock Ridge the kernel, isoinfo and xorriso read the Joliet names.
check "ortolan burn without Rock Ridge through sg" \
  env ORTOLAN_DRIVES="sg:$(node 13 0)" ortolan burn -q -d 0 --no-eject --no-rock "$data/one/" ||
  show /tmp/last.out
mount_and_compare "kernel mounts our Joliet-only session" "$(node 13 1)" "$data/one"

# xorriso's Rock Ridge session (the same tree), continued twice by us: the kernel mounts the
# last session with every earlier name, link and mode, and the files of both of ours.
mkdir -p /tmp/more1/added1 /tmp/more2/added2
echo one >/tmp/more1/added1/one; echo two >/tmp/more2/added2/two
if check "xorriso writes a Rock Ridge session" xorriso -outdev "$(node 11 1)" -write_type tao -map "$rr" / -commit &&
  check "ortolan continues xorriso's Rock Ridge session" \
    env ORTOLAN_DRIVES="sg:$(node 11 0)" ortolan burn -q -d 0 --no-eject --continue /tmp/more1/ &&
  check "ortolan continues its own continuation" \
    env ORTOLAN_DRIVES="sg:$(node 11 0)" ortolan burn -q -d 0 --no-eject --continue /tmp/more2/; then
  if mount -t iso9660 -o ro "$(node 11 1)" /mnt >/tmp/last.out 2>&1; then
    unix_view /mnt | grep -v '^\./added' >/tmp/rr-kernel.list
    cmp -s /mnt/added1/one /tmp/more1/added1/one && cmp -s /mnt/added2/two /tmp/more2/added2/two
    ours_status=$?
    umount /mnt
    if diff /tmp/rr-source.list /tmp/rr-kernel.list >/tmp/last.out 2>&1 && [ $ours_status = 0 ]; then
      pass "kernel mounts xorriso's Rock Ridge names, links and modes after two sessions of ours"
    else
      fail "kernel mounts xorriso's Rock Ridge session continued twice" "$(tr '\n' '|' </tmp/last.out)"
    fi
  else
    fail "kernel mounts xorriso's Rock Ridge session continued twice" "mount: $(cat /tmp/last.out)"
  fi
fi

kill -TERM $server
wait $server
echo "serve-drive ended with $?"
show /tmp/serve.err
# Commands the recorders refused, once each, for whoever mends the recorder.
for log in /tmp/cdr.log /tmp/cdrw.log; do
  echo "--- refused in $log"
  grep 'status=04' "$log" | cut -c1-60 | sort | uniq -c | sort -rn | head -n 25
done

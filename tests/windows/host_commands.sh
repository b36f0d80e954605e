#!/usr/bin/env bash
# The Windows command line end to end: ortolan-host.exe runs under wine with the Windows
# Ortolan.dll beside it, and what it writes is checked from the Linux side with readers we
# did not write. Every check runs; the failures are listed at the end.
# Usage: host_commands.sh BIN_DIR   (the folder of ortolan-host.exe, Ortolan.dll and
# wnaspi32.dll, the virtual recorders)
# Runs in the wine prefix of the environment (WINEPREFIX), like the other Windows tests.
set -uo pipefail

bin_dir="$1"
host="$bin_dir/ortolan-host.exe"
export WINEDEBUG=-all
# Wine has a WNASPI32.DLL of its own, which it would load in place of the one beside the
# plug-in.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}wnaspi32=n"
# The plug-in and the host find the SCSI layer beside the plug-in, as a user's would.
unset ORTOLAN_ASPI ORTOLAN_PLUGIN
# The image's own dates fixed, so that two runs over the same files give the same bytes.
export SOURCE_DATE_EPOCH=1700000000
# Wine reads Linux file names, and the arguments it hands the program, in the locale's
# character set.
export LC_ALL=C.UTF-8
# No recorders unless a check names them.
export ORTOLAN_DRIVES=

work="$(mktemp -d)"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=()

fail() {
  failures+=("$1")
  echo "FAILED: $1" >&2
}

# The Windows form of a Linux path (Z:\...), as a user of the Windows program types it.
win() { winepath -w "$1" 2>/dev/null; }

# Runs the host under wine; its standard output and error go where the caller sends them.
host_run() { wine "$host" "$@"; }

# The folder tree every image holds: nested folders, an empty file, a file of a few MiB,
# names with spaces and with a character beyond ASCII, the folder's own name too (so that
# every command line carries one).
source_tree="$work/source tr$(printf '\xc3\xa9')e"
mkdir -p "$source_tree/sub dir/deeper/deepest" "$source_tree/empty folder"
printf 'hello\r\nworld\n' >"$source_tree/a.txt"
: >"$source_tree/sub dir/empty file"
head -c $((5 * 1024 * 1024 + 123)) /dev/urandom >"$source_tree/sub dir/deeper/big.bin"
printf 'deep\n' >"$source_tree/sub dir/deeper/deepest/note.txt"
printf 'caf\xc3\xa9\n' >"$source_tree/sub dir/caf$(printf '\xc3\xa9').txt"

# Extracts image $1 into the new folder $2 with reader $3; false when the reader fails.
extract_with() {
  local image="$1" into="$2" reader="$3"
  mkdir -p "$into"
  case "$reader" in
    bsdtar) bsdtar -xf "$image" -C "$into" ;;
    xorriso) xorriso -osirrox on -indev "$image" -extract / "$into" >/dev/null 2>&1 ;;
    isoinfo)
      # Folders from the Joliet listing, then each file on its own. isoinfo gives Joliet
      # names in an 8-bit character set only: Latin-1, made UTF-8 for the folder here.
      local listing path
      listing="$(isoinfo -J -j iso8859-1 -l -i "$image")" || return 1
      while IFS= read -r path; do
        mkdir -p "$into$(iconv -f ISO-8859-1 -t UTF-8 <<<"$path")"
      done < <(sed -n 's/^Directory listing of \(.*\)$/\1/p' <<<"$listing")
      while IFS= read -r path; do
        local utf8
        utf8="$(iconv -f ISO-8859-1 -t UTF-8 <<<"$path")"
        [ -d "$into$utf8" ] && continue
        isoinfo -J -j iso8859-1 -i "$image" -x "$path" >"$into$utf8" || return 1
      done < <(isoinfo -J -j iso8859-1 -f -i "$image")
      ;;
  esac
}

# Checks that every reader gives back the source tree from image $1, under label $2.
check_readers() {
  local image="$1" what="$2" reader
  for reader in bsdtar xorriso isoinfo; do
    local into="$work/extracted-$reader"
    rm -rf "$into"
    if ! extract_with "$image" "$into" "$reader"; then
      fail "$what: $reader cannot read the image"
    elif ! diff -r "$source_tree" "$into" >&2; then
      fail "$what: the tree $reader extracts differs from the folder"
    fi
    chmod -R u+w "$into" 2>/dev/null
    rm -rf "$into"
  done
}

# The plug-in's settings as on a first start: the dialogs' answers of earlier runs in this
# wine prefix do not carry over.
wine reg delete 'HKCU\Software\Ortolan Plugin' /f >/dev/null 2>&1

# --- The command line itself -------------------------------------------------------------
# Table: arguments | exit status | text the output holds.
while IFS='|' read -r arguments expected text; do
  read -r -a words <<<"$arguments"
  output="$(host_run "${words[@]}" 2>&1)"
  status=$?
  [ "$status" -eq "$expected" ] || fail "$arguments: exit status $status, not $expected"
  grep -qF -- "$text" <<<"$output" || fail "$arguments: the output lacks '$text': $output"
done <<EOF
--version|0|ortolan-host.exe $(sed -n 's/^project(Ortolan VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
--help|0|image -o FILE
panels|2|this build has no interactive console
info|0|Plug-in: 
EOF

# --- An image file, read back whole ----------------------------------------------------
image="$work/out/tree.iso"
mkdir -p "$work/out"
host_run image -q -o "$(win "$image")" "$(win "$source_tree")/" 2>"$work/image.err"
status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/image.err" >&2
  fail "image of the folder tree: exit status $status, not 0"
else
  check_readers "$image" "image file"
  if ! isoinfo -d -i "$image" | grep -q 'Joliet with UCS level'; then
    fail "image file: no Joliet supplement"
  fi
fi

# --- The image to standard output, into a pipe -----------------------------------------
host_run image -q -o - "$(win "$source_tree")/" 2>"$work/pipe.err" | cat >"$work/piped.iso"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  cat "$work/pipe.err" >&2
  fail "image to a pipe (-o -): exit status $status, not 0"
elif ! cmp -s "$image" "$work/piped.iso"; then
  fail "image to a pipe (-o -): not the bytes of the image file ($(stat -c %s "$work/piped.iso") bytes)"
fi

# --- What a folder holds, named with the Windows separator --------------------------------
# PATH\ is PATH/: the folder's entries at the root, the same image byte for byte.
host_run image -q -o "$(win "$work/out/backslash.iso")" "$(win "$source_tree")\\" \
  2>"$work/backslash.err"
status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/backslash.err" >&2
  fail "image of PATH\\: exit status $status, not 0"
elif ! cmp -s "$image" "$work/out/backslash.iso"; then
  fail "image of PATH\\: not the image of PATH/"
fi

# --- Paths that do not exist -----------------------------------------------------------
# The missing one is named in the message, and nothing is written, also beside a PATH
# that exists. Table: what | PATHs, ";" between them.
missing="$(win "$work/no such folder")"
while IFS='|' read -r what paths; do
  rm -f "$work/out/missing.iso"
  IFS=';' read -r -a path_list <<<"$paths"
  host_run image -q -o "$(win "$work/out/missing.iso")" "${path_list[@]}" >/dev/null \
    2>"$work/missing.err"
  status=$?
  if [ "$status" -ne 2 ]; then
    fail "$what: exit status $status, not 2"
  elif ! grep -qF "$missing" "$work/missing.err"; then
    fail "$what: the message does not name $missing: $(cat "$work/missing.err")"
  fi
  [ -e "$work/out/missing.iso" ] && fail "$what: an image was written"
done <<EOF
a missing PATH|$missing
a missing PATH beside one that exists|$(win "$source_tree/a.txt");$missing
a missing folder's contents|$missing\\
EOF

# --- A killed image write --------------------------------------------------------------
# Over an existing target: killed while the image is half written, the old target stays
# byte for byte and nothing else is left in its folder. The sources are sparse files, so
# that the image is large without taking room.
big_tree="$work/big tree"
mkdir -p "$big_tree" "$work/kill"
truncate -s 400M "$big_tree/one.bin"
truncate -s 400M "$big_tree/two.bin"
target="$work/kill/target.iso"
head -c 1000000 /dev/urandom >"$target"
cp "$target" "$work/target.before"
wine "$host" image -q -o "$(win "$target")" "$(win "$big_tree")" >/dev/null 2>"$work/kill.err" &
writer=$!
# Killed once the image beside the target has grown past 8 MiB.
killed=no
for _ in $(seq 1 1500); do
  grown="$(find "$work/kill" -type f ! -name target.iso -size +8M | head -1)"
  if [ -n "$grown" ]; then
    kill -KILL "$writer" 2>/dev/null && killed=yes
    break
  fi
  kill -0 "$writer" 2>/dev/null || break
  sleep 0.02
done
wait "$writer" 2>/dev/null
if [ "$killed" != yes ]; then
  cat "$work/kill.err" >&2
  fail "killed image write: the write was not caught half way (make the sources larger)"
else
  # The system removes what the killed process held open; give it a moment.
  for _ in $(seq 1 50); do
    [ "$(ls -A "$work/kill")" = target.iso ] && break
    sleep 0.1
  done
  cmp -s "$target" "$work/target.before" || fail "killed image write: the old target changed"
  left="$(ls -A "$work/kill" | grep -vx target.iso)"
  [ -z "$left" ] || fail "killed image write: left behind: $left"
fi

# --- Burning and erasing through wnaspi32.dll -------------------------------------------
# The tree burnt onto a virtual CD-R reads back whole.
disc="$work/burn/disc"
mkdir -p "$work/burn"
ORTOLAN_DRIVES="virtual:cdr:$(win "$disc")" \
  host_run burn -q -d 0 "$(win "$source_tree")/" >/dev/null 2>"$work/burn.err"
status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/burn.err" >&2
  fail "burn onto a virtual CD-R: exit status $status, not 0"
else
  into="$work/burnt"
  if ! xorriso -osirrox on -indev "$disc" -extract / "$into" >/dev/null 2>&1; then
    fail "burn onto a virtual CD-R: xorriso cannot read the disc"
  elif ! diff -r "$source_tree" "$into" >&2; then
    fail "burn onto a virtual CD-R: the disc's files differ from the folder"
  fi
  chmod -R u+w "$into" 2>/dev/null
fi

# A full erase blanks a CD-RW and is refused on a CD-R, each disc holding a session first.
# Table: kind | exit status | what the disc's state then holds (a grep pattern).
while IFS='|' read -r kind expected state_after; do
  disc="$work/erase-$kind/disc"
  mkdir -p "$(dirname "$disc")"
  drives="virtual:$kind:$(win "$disc")"
  ORTOLAN_DRIVES="$drives" host_run burn -q -d 0 "$(win "$source_tree/a.txt")" \
    >/dev/null 2>"$work/erase.err" || fail "erase on a $kind: the burn before it failed"
  ORTOLAN_DRIVES="$drives" host_run erase -d 0 --full >/dev/null 2>>"$work/erase.err"
  status=$?
  if [ "$status" -ne "$expected" ]; then
    cat "$work/erase.err" >&2
    fail "erase --full on a $kind: exit status $status, not $expected"
  fi
  grep -q "$state_after" "$disc.state" ||
    fail "erase --full on a $kind: the disc's state lacks '$state_after': $(cat "$disc.state")"
done <<EOF
cdrw|0|^closed-sessions 0$
cdr|1|^track 1 
EOF
if grep -q '^track' "$work/erase-cdrw/disc.state"; then
  fail "erase --full on a cdrw: tracks left on the disc"
fi

if [ "${#failures[@]}" -gt 0 ]; then
  echo "${#failures[@]} check(s) failed:" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "all checks passed"

#!/usr/bin/env bash
# Counts the instructions `ls` and `image` (without and with MD5 checksums) spend per file on a folder of 2,000 small files
# (valgrind's count for that folder less the count for an empty one, over 2,000), and fails
# when either is above its budget. Instruction counts do not depend on how busy the machine
# is, so a budget can hold where a time could not.
#
# Usage: instruction_count.sh ORTOLAN_HOST BUDGET_FILE BUILD_TYPE SANITIZERS
# Exit status: 0 within budget, 1 over budget or a run failed, 77 skipped (not a release
# build, or no valgrind).
set -euo pipefail

host=$1 budget_file=$2 build_type=$3 sanitizers=$4
readonly FILES=2000

if [ -n "$sanitizers" ] || [ "$build_type" != "Release" ]; then
  echo "skipped: instruction counts are budgeted for the release build only" \
       "(this is $build_type${sanitizers:+ with $sanitizers})"
  exit 77
fi
if ! command -v valgrind >/dev/null; then
  echo "skipped: valgrind is not installed (apt-get install valgrind)"
  exit 77
fi

# Under /tmp whatever TMPDIR says, in a name of mktemp's usual length: the files' paths go
# into the progress boxes and the image, and a longer path costs instructions per file.
work=$(mktemp -d /tmp/tmp.XXXXXXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/files"

# The same folder on every machine: names of one to three words in mixed case, with
# separators, numbers and extensions, from a fixed sequence of pseudo-random numbers;
# sizes of 0 to 4,096 bytes; one modification time.
words=(report notes draft final backup photo scan invoice budget letter summary agenda
       project holiday family music track album video clip lecture slides chapter thesis
       data export import archive review plan minutes contract receipt travel garden recipe)
extensions=(.txt .doc .pdf .jpg .png .mp3 .csv .html .md .json .xml .zip .tar.gz .log .c "")
separators=(" " _ - . "")
seed=20231
next() { seed=$(( (seed * 1103515245 + 12345) % 2147483648 )); r=$(( seed / 65536 )); }
declare -A taken
filler=$(printf '%4096s' '')
for (( i = 0; i < FILES; i++ )); do
  next; count=$(( r % 3 + 1 ))
  next; separator=${separators[r % ${#separators[@]}]}
  name=""
  for (( w = 0; w < count; w++ )); do
    next; word=${words[r % ${#words[@]}]}
    next
    case $(( r % 3 )) in
      1) word=${word^} ;;
      2) word=${word^^} ;;
    esac
    name+=${name:+$separator}$word
  done
  next; (( r % 4 == 0 )) && name+="${separator}$(( r % 997 ))"
  next; name+=${extensions[r % ${#extensions[@]}]}
  while [ -n "${taken[${name,,}]:-}" ]; do name="$i-$name"; done
  taken[${name,,}]=1
  next; printf '%s' "${filler:0:r % 4097}" > "$work/files/$name"
done
touch -d '2023-07-01 12:00:00 UTC' "$work/files"/* "$work/files" "$work/empty"

# Instructions of one run of the host, each with settings of its own and no recorders.
instructions() {
  local config
  config=$(mktemp -d "$work/config.XXXXXX")
  XDG_CONFIG_HOME=$config ORTOLAN_DRIVES= valgrind --tool=cachegrind --cache-sim=no \
      --cachegrind-out-file=/dev/null "$host" "$@" 2>"$work/valgrind.txt" >/dev/null || {
    echo "failed: $host $*" >&2
    cat "$work/valgrind.txt" >&2
    return 1
  }
  sed -n 's/.*I *refs: *//p' "$work/valgrind.txt" | tr -d ','
}

budget() {
  sed -n "s/^$1[[:space:]]\+\([0-9]\+\).*/\1/p" "$budget_file"
}

status=0
# `image` measures the layout and the stream without checksums; `image-md5` the default
# image, whose MD5 over every block adds its own cost.
for command in ls image image-md5; do
  case $command in
    ls) arguments=(ls --summary) ;;
    image) arguments=(image --no-md5 -o /dev/null) ;;
    image-md5) arguments=(image -o /dev/null) ;;
  esac
  empty=$(instructions "${arguments[@]}" "$work/empty")
  full=$(instructions "${arguments[@]}" "$work/files")
  per_file=$(( (full - empty) / FILES ))
  limit=$(budget "$command")
  if [ -z "$limit" ]; then
    echo "$command: no budget in $budget_file" >&2
    status=1
    continue
  fi
  verdict="within"
  if (( per_file > limit )); then verdict="OVER"; status=1; fi
  echo "$command: $per_file instructions per file ($full for $FILES files, $empty for none);" \
       "budget $limit: $verdict"
done
exit $status

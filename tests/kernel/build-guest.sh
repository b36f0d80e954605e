#!/usr/bin/env bash
# Builds the initramfs of the kernel test guest: busybox, the kernel modules the guest
# loads (SCSI disk and CD drivers, sg, the SCSI target with its TCM-User backstore and
# loopback fabric, iso9660), our built host with the plug-in and the SCSI layer, and the
# other burning programs with every library they load. Everything comes from this
# machine's Debian packages (linux-image-amd64, busybox-static, xorriso, cdrskin, wodim,
# sg3-utils, genisoimage, strace) and from the release build.
#
#   build-guest.sh BUILD_BIN_DIR GUEST_SCRIPT OUTPUT.cpio.gz [FILE_OR_DIR...]
#
# GUEST_SCRIPT becomes /test/run.sh, run by the guest's init; the FILEs and DIRs after it
# are copied into /test/ as they are (test data). The kernel that boots the image is the
# one whose modules are copied: print it with `build-guest.sh --kernel`.
set -euo pipefail

kernel_version() {
  local newest
  newest="$(ls -1 /lib/modules 2>/dev/null | sort -V | tail -n 1)"
  [[ -n "$newest" && -f "/boot/vmlinuz-$newest" ]] ||
    { echo "build-guest: no kernel with modules (install linux-image-amd64)" >&2; return 1; }
  echo "$newest"
}

if [[ "${1:-}" == --kernel ]]; then
  echo "/boot/vmlinuz-$(kernel_version)"
  exit 0
fi
[[ $# -ge 3 ]] || { echo "usage: build-guest.sh BUILD_BIN_DIR GUEST_SCRIPT OUTPUT.cpio.gz [FILE...]" >&2; exit 2; }
bin_dir="$(readlink -f "$1")"
guest_script="$2"
output="$3"
shift 3
here="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

version="$(kernel_version)"
modules="/lib/modules/$version"
busybox="$(command -v busybox)" || { echo "build-guest: busybox missing (install busybox-static)" >&2; exit 1; }
for file in ortolan-host Ortolan.so libwnaspi32.so OrtolanEng.lng OrtolanEng.hlf; do
  [[ -f "$bin_dir/$file" ]] || { echo "build-guest: $bin_dir/$file missing (build the release preset)" >&2; exit 1; }
done

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,sbin,dev,proc,sys,tmp,lib/modules,opt/ortolan,test,mnt,usr/bin}

cp "$busybox" "$root/bin/busybox"
for applet in $("$busybox" --list); do
  [[ -e "$root/bin/$applet" ]] || ln -s busybox "$root/bin/$applet"
done

# Copies a program (or library) and every library ldd names, each at its own path.
copy_with_libraries() {
  local file="$1" target="$2" library
  mkdir -p "$(dirname "$root$target")"
  cp -L "$file" "$root$target"
  for library in $(ldd "$file" 2>/dev/null | grep -o '/[^ ]*' || true); do
    [[ -e "$root$library" ]] && continue
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
}

for file in ortolan-host Ortolan.so libwnaspi32.so; do
  copy_with_libraries "$bin_dir/$file" "/opt/ortolan/$file"
done
cp "$bin_dir"/OrtolanEng.lng "$bin_dir"/OrtolanEng.hlf "$root/opt/ortolan/"
ln -s /opt/ortolan/ortolan-host "$root/usr/bin/ortolan"
for program in xorriso cdrskin wodim isoinfo sg_raw sg_inq cmp strace; do
  path="$(command -v "$program")" || { echo "build-guest: $program missing" >&2; exit 1; }
  rm -f "$root/bin/$program"
  copy_with_libraries "$path" "/usr/bin/$program"
done

# xorriso reads Joliet names through iconv: glibc's conversion modules and the C.UTF-8
# locale, so that it turns UCS-2 names into UTF-8 in the guest as it does on the host.
gconv="$(dirname "$(find /usr/lib -name gconv-modules -path '*gconv*' | head -n 1)")"
mkdir -p "$root$gconv" "$root/usr/lib/locale"
cp -a "$gconv"/gconv-modules* "$gconv"/UNICODE.so "$gconv"/UTF-16.so "$gconv"/UTF-32.so \
  "$root$gconv/"
cp -a /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"

# The modules in dependency order (from modules.dep), uncompressed for busybox's insmod.
declare -A loaded=()
load_order=()
add_module() {
  local relative="$1" dependency line
  [[ -n "${loaded[$relative]:-}" ]] && return 0
  loaded[$relative]=1
  line="$(grep -E "^${relative//./\\.}:" "$modules/modules.dep")" ||
    { echo "build-guest: $relative not in modules.dep" >&2; return 1; }
  for dependency in ${line#*:}; do add_module "$dependency"; done
  load_order+=("$relative")
}
module_path() {
  local found
  found="$(grep -oE "^[^:]*/$1\.ko(\.xz)?:" "$modules/modules.dep" | head -n 1)" ||
    { echo "build-guest: module $1 not found under $modules" >&2; return 1; }
  echo "${found%:}"
}
# crct10dif_generic provides the checksum crc-t10dif asks the crypto layer for.
for module in crct10dif_generic sr_mod sg virtio_pci virtio_scsi ata_piix isofs \
              target_core_user tcm_loop; do
  add_module "$(module_path "$module")"
done
: >"$root/lib/modules/load-order"
for relative in "${load_order[@]}"; do
  name="$(basename "$relative")"
  name="${name%.xz}"
  if [[ "$relative" == *.xz ]]; then
    xz -dc "$modules/$relative" >"$root/lib/modules/$name"
  else
    cp "$modules/$relative" "$root/lib/modules/$name"
  fi
  echo "$name" >>"$root/lib/modules/load-order"
done

cp "$here/guest-init.sh" "$root/init"
chmod +x "$root/init"
cp "$guest_script" "$root/test/run.sh"
chmod +x "$root/test/run.sh"
for extra in "$@"; do cp -a "$extra" "$root/test/"; done

(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 >"$output"

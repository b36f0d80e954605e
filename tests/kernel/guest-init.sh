#!/bin/sh
# The guest's init: mounts the kernel's file systems, loads the modules in the order the
# image lists them, runs the test script and powers off. Everything goes to the serial
# console; the last line, "GUEST-EXIT N", carries the script's exit status to the host.
export PATH=/usr/bin:/bin:/sbin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
for module in $(cat /lib/modules/load-order); do
  insmod "/lib/modules/$module" || echo "GUEST-MODULE-FAILED $module"
done
mount -t configfs configfs /sys/kernel/config
cd /test
sh /test/run.sh
echo "GUEST-EXIT $?"
sync
poweroff -f

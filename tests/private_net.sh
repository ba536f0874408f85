#!/bin/sh
# Runs a test program in a network namespace of its own, with only its loopback, so the krax it starts and
# its clients neither meet nor disturb another program of this machine on the same ports (5025, 9001, 9002,
# 111). /run and the System V queues are private as well: a krax inside cannot register its VXI-11 programs
# with the machine's rpcbind through its socket in /run. The namespace has its own process numbers, so
# whatever the program started ends with it, also when the program is killed.
#
#   private_net.sh [--rpc] PROGRAM [ARG]...
#
# --rpc: the program needs a portmapper (VXI-11): a private rpcbind is started inside. rpcbind drops its
#   rights to its own user, which only real root can do in a namespace; where it cannot run, the program runs
#   in the machine's network instead, with the machine's portmapper.
# Where the machine allows no namespaces, the program runs as it is. The test programs call this themselves
# when they start (so a direct run is isolated as well as a ctest run); KRAX_NET tells them where they run:
# "private", "private rpc" or "host", and that they must not call it again.
set -u
PATH=$PATH:/usr/sbin:/sbin
rpc=
if [ "${1:-}" = --rpc ]; then
  rpc=--rpc
  shift
fi

if [ "${1:-}" = --inside ]; then
  shift
  ip link set lo up || exit 125
  mount -t tmpfs -o mode=0755 tmpfs /run || exit 125
  if [ -n "$rpc" ]; then
    mkdir -p /run/rpcbind
    rpcbind -w 2>/dev/null || exit 125
    tries=0
    until rpcinfo -T tcp 127.0.0.1 100000 >/dev/null 2>&1; do
      tries=$((tries + 1))
      [ $tries -gt 100 ] && exit 125
      sleep 0.05
    done
  fi
  # Not exec: this shell is the namespace's first process, and its end ends everything started inside.
  "$@"
  exit $?
fi

ns="-n -m -i -p -f --kill-child --mount-proc"
[ "$(id -u)" -eq 0 ] || ns="-r $ns"
if command -v unshare >/dev/null && command -v ip >/dev/null && { [ -z "$rpc" ] || command -v rpcbind >/dev/null; } &&
  unshare $ns "$0" $rpc --inside true 2>/dev/null; then
  if [ -n "$rpc" ]; then KRAX_NET="private rpc"; else KRAX_NET=private; fi
  export KRAX_NET
  exec unshare $ns "$0" $rpc --inside "$@"
fi
echo "private_net: no private network${rpc:+ with a portmapper} here; the test runs in the machine's network" >&2
KRAX_NET=host
export KRAX_NET
exec "$@"

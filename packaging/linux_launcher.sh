#!/bin/sh
# The command of the MCP bundle for Linux, which carries one static tarvelo per
# processor beside this file (a bundle names an operating system, never a
# processor): starts the one this machine runs, with the same arguments and
# standard streams, or says on stderr that none fits and exits with 1.
#
# It needs nothing from PATH, which a host may pass small or empty: its own
# folder comes from $0, and uname from where systems keep it, from PATH only
# where neither of those places has one.
case $0 in
  */*) dir=${0%/*} ;;
  *) dir=. ;;
esac
unames='/usr/bin/uname /bin/uname'
machine=
for uname in $unames; do
  if [ -x "$uname" ]; then
    machine=$("$uname" -m)
    break
  fi
done
if [ -z "$machine" ] && command -v uname >/dev/null 2>&1; then
  machine=$(uname -m)
fi
case $machine in
  x86_64 | amd64) exec "$dir/tarvelo-x86_64" "$@" ;;
  aarch64 | arm64) exec "$dir/tarvelo-aarch64" "$@" ;;
  '') echo "tarvelo: cannot tell this machine's processor: no uname in $unames or on PATH" >&2 ;;
  *) echo "tarvelo: this bundle has no server for the processor '$machine' (only x86_64 and aarch64)" >&2 ;;
esac
exit 1

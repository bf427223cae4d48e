#!/bin/sh
# The command of the MCP bundle for Linux, which carries one static tarvelo per
# processor beside this file (a bundle names an operating system, never a
# processor): starts the one this machine runs, with the same arguments and
# standard streams, or says on stderr that none fits and exits with 1.
dir=$(dirname -- "$0")
machine=$(uname -m)
case $machine in
  x86_64 | amd64) exec "$dir/tarvelo-x86_64" "$@" ;;
  aarch64 | arm64) exec "$dir/tarvelo-aarch64" "$@" ;;
esac
echo "tarvelo: this bundle has no server for the processor '$machine' (only x86_64 and aarch64)" >&2
exit 1

#!/bin/sh
# wine-run starts Wine without address randomisation, so that the C library's
# heap never lands on an address Wine needs:
#   wine_run_test.sh <wine-run> <program.exe>
# Reads the personality of the Wine process that runs the program (its input
# a FIFO held open meanwhile). Registered only where the system allows
# turning randomisation off.
set -u
run=$1
exe=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/in"
"$run" "$exe" <"$dir/in" >/dev/null 2>&1 &
pid=$!
exec 3>"$dir/in"
# wine-run execs Wine (through setarch): wait until the process is Wine.
tries=0
while ! readlink "/proc/$pid/exe" 2>/dev/null | grep -q wine; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ]; then
    echo "the process never became Wine: $(readlink "/proc/$pid/exe")" >&2
    exit 1
  fi
  sleep 0.05
done
personality=$(cat "/proc/$pid/personality")
exec 3>&-
wait "$pid"
# ADDR_NO_RANDOMIZE is 0x0040000.
if [ $((0x$personality & 0x0040000)) -eq 0 ]; then
  echo "Wine runs with address randomisation (personality $personality)" >&2
  exit 1
fi
echo "Wine runs without address randomisation (personality $personality)"

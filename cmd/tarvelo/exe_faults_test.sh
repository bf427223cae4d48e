#!/bin/sh
# How tarvelo.exe ends on a failed read or write, under Wine:
#   exe_faults_test.sh <launcher> <tarvelo.exe>
# As on POSIX: the log entry, then "panic: ...", status 2; the reason is the
# system's own text, which differs from POSIX's, so it is checked for its
# prefix and for not being empty.
set -u
run=$1
exe=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# expect NAME STATUS PATTERN...: the exit status, then each stderr line in turn
# against an extended regular expression.
expect() {
  name=$1 want=$2
  shift 2
  got=$(cat "$dir/status")
  if [ "$got" != "$want" ]; then
    echo "$name: exit status $got, wanted $want" >&2
    failures=$((failures + 1))
  fi
  n=0
  for pattern in "$@"; do
    n=$((n + 1))
    line=$(sed -n "${n}p" "$dir/err")
    if ! printf '%s\n' "$line" | grep -Eqx -- "$pattern"; then
      echo "$name: stderr line $n is '$line', wanted /$pattern/" >&2
      failures=$((failures + 1))
    fi
  done
  if [ "$(wc -l <"$dir/err")" -ne "$n" ]; then
    echo "$name: $(wc -l <"$dir/err") lines on stderr, wanted $n:" >&2
    cat "$dir/err" >&2
    failures=$((failures + 1))
  fi
}

stamp='[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}'
ping='{"jsonrpc":"2.0","id":1,"method":"ping"}'

# The client has closed its end of the output before the answer is written.
{ sleep 1; printf '%s\n' "$ping"; } | {
  "$run" "$exe" 2>"$dir/err"
  echo $? >"$dir/status"
} | true
expect closed-output 2 \
  "$stamp Error handling message: failed to write response: write stdout: [A-Z][^.]+" \
  "panic: failed to write response: write stdout: [A-Z][^.]+"

# A directory as input cannot be read.
"$run" "$exe" </ >"$dir/out" 2>"$dir/err"
echo $? >"$dir/status"
expect directory-input 2 "$stamp Error reading input: read stdin: [A-Z][^.]+" \
  "panic: read stdin: [A-Z][^.]+"

# Input closed at the start: a failed read, never a wait for ever.
"$run" "$exe" <&- >"$dir/out" 2>"$dir/err"
echo $? >"$dir/status"
expect closed-input 2 "$stamp Error reading input: read stdin: [A-Z][^.]+" \
  "panic: read stdin: [A-Z][^.]+"

exit $((failures != 0))

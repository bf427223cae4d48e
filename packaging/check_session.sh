#!/usr/bin/env bash
# Runs one short MCP session against an installed tarvelo and checks its
# answers byte for byte, its empty standard error and its exit status 0.
#
# Usage: check_session.sh BINARY VERSION
# The answers are read while the input is still open, since a tools/call
# answer leaves when its call finishes, and are compared by id: their order is
# not fixed.
set -euo pipefail
binary=$1
version=$2
[[ -x $binary ]] || { echo "check_session: $binary is not an executable file" >&2; exit 1; }

err=$(mktemp)
trap 'rm -f "$err"' EXIT
coproc server { TZ=UTC exec "$binary" 2>"$err"; }
pid=$server_PID  # bash unsets server_PID once the process has ended
printf '%s\n' \
  '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"check","version":"1"}}}' \
  '{"jsonrpc":"2.0","method":"notifications/initialized"}' \
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"calculate","arguments":{"expression":"2+3*4"}}}' \
  >&"${server[1]}"
answers=()
for _ in 1 2; do
  IFS= read -r -t 10 line <&"${server[0]}" || { echo "check_session: no answer within 10 s" >&2; exit 1; }
  answers+=("$line")
done
[[ ${answers[0]} == '{"jsonrpc":"2.0","id":2,'* ]] && answers=("${answers[1]}" "${answers[0]}")
exec {server[1]}>&-
wait "$pid" && status=0 || status=$?

expected=(
  '{"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"tarvelo","version":"'"$version"'"}}}'
  '{"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"2+3*4 = 14"}]}}'
)
fail=0
for i in 0 1; do
  if [[ ${answers[i]} != "${expected[i]}" ]]; then
    printf 'check_session: answer %d\n  got:  %s\n  want: %s\n' "$((i + 1))" "${answers[i]}" "${expected[i]}" >&2
    fail=1
  fi
done
if [[ -s $err ]]; then
  echo "check_session: unexpected standard error:" >&2
  cat "$err" >&2
  fail=1
fi
if ((status != 0)); then
  echo "check_session: exit status $status, expected 0" >&2
  fail=1
fi
((fail == 0)) && echo "check_session: $binary answered as expected"
exit "$fail"

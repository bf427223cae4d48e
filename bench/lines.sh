# Sourced by the bench scripts: the payloads of their large lines. Each
# generator writes about `bytes` ($1) bytes as they stand inside a JSON text.
# Run from the repository's top folder.

# `count` ($1) array elements "[]", comma-separated.
arrays() { (set +o pipefail; yes '[],' | head -n "$(($1 - 1))" | tr -d '\n'); printf '[]'; }
arrays_of() { arrays "$(($1 / 3))"; }
letters() { head -c "$1" /dev/zero | tr '\0' a; }
zeros() { (set +o pipefail; yes '0,' | head -n "$(($1 / 2 - 1))" | tr -d '\n'); printf '0'; }
chinese() { (set +o pipefail; yes '中' | head -n "$(($1 / 3))" | tr -d '\n'); }
# This repository's C++ sources, escaped for JSON, over and over.
source_code() {
  local unit
  unit=$(mktemp)
  cat jsontext/*.cpp protocol/*/*.cpp | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' |
    awk '{printf "%s\\n", $0}' >"$unit"
  (set +o pipefail; while cat "$unit"; do :; done | head -c "$1" | sed 's/\\*$//')
  rm -f "$unit"
}
# Nine bytes of every ten in escapes.
escapes() { (set +o pipefail; yes 'a\n\"\\\t' | tr -d '\n' | head -c "$(($1 / 10 * 10))"); }
names() { (set +o pipefail; yes '"":0,' | head -n "$(($1 / 5 - 1))" | tr -d '\n'); printf '"":0'; }
angles() { head -c "$1" /dev/zero | tr '\0' '<'; }
opens() { head -c "$1" /dev/zero | tr '\0' '('; printf 1; }
closes() { head -c "$1" /dev/zero | tr '\0' ')'; }
chain_closes() { closes "$(($1 / 3))"; }
chain() { (set +o pipefail; yes '1+(' | head -n "$(($1 / 3))" | tr -d '\n'); printf 1; }

# One ping whose id is the payload: the text before it, its generator and its
# bytes, the text after it.
id_line() {
  printf '{"jsonrpc":"2.0","id":%s' "$1"
  "$2" "$3"
  printf '%s,"method":"ping"}\n' "$4"
}

# One tools/call line: the tool's name, the arguments' text before the
# payload, the payload's generator and its bytes, the text after it.
call_line() {
  printf '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"%s","arguments":{%s' "$1" "$2"
  "$3" "$4"
  [[ -z ${6:-} ]] || "$6" "$4"
  printf '%s}}}\n' "$5"
}


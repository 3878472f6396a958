#!/usr/bin/env bash
# vxpublish against independent implementations: its keys read by openssl,
# its signature lines verified by `openssl dgst -verify`, openssl's keys used
# by it, and its list's signed part compared byte for byte with the shell
# writer of docs/manifest.md (so the host and the Windows build write the
# same list for the same folder), its objects with sha256sum.
#   vxpublish_openssl.sh VXPUBLISH SOURCE_DIR [RUNNER]
# RUNNER is the Wine loader for the Windows build; paths are then given as
# Z:\... and the tool's output goes through files, never a pipe.
set -euo pipefail
tool=$1
source_dir=$2
runner=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A path as the tool sees it.
tp() {
  if [[ -n $runner ]]; then
    local p=${1//\//\\}
    printf 'Z:%s' "$p"
  else
    printf '%s' "$1"
  fi
}
# Runs the tool; stdout and stderr land in $work/out and $work/err.
publish() {
  local rc=0
  if [[ -n $runner ]]; then
    "$runner" "$tool" "$@" >"$work/out" 2>"$work/err" || rc=$?
  else
    "$tool" "$@" >"$work/out" 2>"$work/err" || rc=$?
  fi
  tr -d '\r' <"$work/out" >"$work/out.txt"
  return "$rc"
}
# The signed part of a list (every line but the last) and its signature.
split_list() {  # split_list LIST: $work/body and $work/body.sig
  head -n -1 "$1" >"$work/body"
  tail -n 1 "$1" | sed -n 's/^signature //p' | base64 -d >"$work/body.sig" 2>/dev/null || true
}
verify() {  # verify KEY.pem LIST: the openssl check of its signature line
  split_list "$2"
  openssl pkey -in "$1" -pubout -out "$work/verify.pub" 2>/dev/null &&
    openssl dgst -sha256 -verify "$work/verify.pub" -signature "$work/body.sig" "$work/body" >/dev/null 2>&1
}

# --- keygen: a key openssl reads, written as openssl writes it
publish keygen "$(tp "$work/tool.pem")" || fail "keygen: $(cat "$work/err")"
expected="PUBLICKEY=$(openssl pkey -in "$work/tool.pem" -pubout -outform DER | base64 -w0)"
[[ "$(cat "$work/out.txt")" == "$expected" ]] || fail "keygen printed $(cat "$work/out.txt"), openssl says $expected"
openssl pkey -in "$work/tool.pem" | cmp -s - "$work/tool.pem" || fail "keygen's PEM differs from openssl's own form"
cp "$work/tool.pem" "$work/tool.copy"
if publish keygen "$(tp "$work/tool.pem")"; then fail "keygen overwrote an existing key"; fi
cmp -s "$work/tool.pem" "$work/tool.copy" || fail "keygen changed an existing key"

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/openssl.pem" 2>/dev/null
openssl ecparam -name prime256v1 -genkey -out "$work/sec1.pem"
publish publickey --key "$(tp "$work/openssl.pem")" || fail "publickey: $(cat "$work/err")"
expected="PUBLICKEY=$(openssl pkey -in "$work/openssl.pem" -pubout -outform DER | base64 -w0)"
[[ "$(cat "$work/out.txt")" == "$expected" ]] || fail "publickey of an openssl key: $(cat "$work/out.txt")"

# --- a server folder with the awkward cases
srv=$work/srv
mkdir -p "$srv/reports" "$srv/sub dir/deeper"
head -c 100000 /dev/urandom >"$srv/sales.exe"
head -c 3145728 /dev/urandom >"$srv/big.bin"  # many read pieces
: >"$srv/empty.dat"
printf 'a\r\nb\r\n' >"$srv/readme.txt"
printf 'x' >"$srv/a.txt"
printf 'y' >"$srv/a-b.txt"
printf 'z' >"$srv/reports/monthly.dll"
printf 'w' >"$srv/sub dir/deeper/x y+z.ini"
printf 'v' >"$srv/100%.txt"
touch -d '1999-12-31 23:59:59.75 UTC' "$srv/a.txt"
touch -d '2040-01-01 00:00:00 UTC' "$srv/a-b.txt"

for key in tool openssl sec1; do
  publish sign "$(tp "$srv")" --key "$(tp "$work/$key.pem")" --sequence 42 --expires-at 2030-01-01T00:00:00Z ||
    fail "sign with the $key key: $(cat "$work/err")"
  verify "$work/$key.pem" "$srv/vxupdate.manifest" || fail "openssl does not verify the signature made with the $key key"
done
split_list "$srv/vxupdate.manifest"
cp "$work/body" "$work/tool.body"
"$source_dir/tools/vxpublish/write-manifest.sh" "$srv" 42 2030-01-01T00:00:00Z >"$work/shell.manifest"
if ! cmp -s "$work/tool.body" "$work/shell.manifest"; then
  fail "the list differs from the shell writer's:"
  diff "$work/shell.manifest" "$work/tool.body" >&2 || true
fi
grep -q '^scope srv$' "$work/tool.body" || fail "the scope is not the folder's own name"
grep -q '^file sub%20dir/deeper/x%20y+z.ini 1 ' "$work/tool.body" || fail "nested name with blanks not encoded"
grep -q '^file a.txt 1 1999-12-31T23:59:59Z ' "$work/tool.body" || fail "fractional time not cut to the second"
grep -Eq '^file (objects|publications|vxupdate)' "$work/tool.body" && fail "the tool's own files were listed"
# Every listed file's object holds its bytes.
while read -r kind path size _ hash; do
  [[ $kind == file ]] || continue
  [[ "$(sha256sum <"$srv/objects/$hash")" == "$hash  -" ]] || fail "objects/$hash of $path is not its bytes"
done <"$work/tool.body"
cmp -s "$srv/objects/$(sha256sum <"$srv/big.bin" | cut -d' ' -f1)" "$srv/big.bin" || fail "big.bin's object differs"
cmp -s "$srv/publications/42.manifest" "$srv/vxupdate.manifest" || fail "publications/42.manifest is not the list"
[[ ! -e $srv/vxupdate.manifest.sig ]] || fail "format 2 wrote a .sig file"

# A list signed with the shell writer and plain openssl, as docs/manifest.md
# shows it, is one vxpublish reads back with the same key: adopted (the
# publisher's record last wrote another list), its sequence counts for the next.
(
  cd "$srv"
  "$source_dir/tools/vxpublish/write-manifest.sh" . 500 2030-01-01T00:00:00Z >vxupdate.manifest.tmp
  printf 'signature %s\n' "$(openssl dgst -sha256 -sign "$work/openssl.pem" vxupdate.manifest.tmp | base64 -w0)" \
    >>vxupdate.manifest.tmp
  mv vxupdate.manifest.tmp vxupdate.manifest
)
verify "$work/openssl.pem" "$srv/vxupdate.manifest" || fail "the shell route's list does not verify"
if publish sign "$(tp "$srv")" --key "$(tp "$work/openssl.pem")" --sequence 499 --adopt; then
  fail "the shell route's sequence was not read"
fi

# A changed byte no longer verifies: the check above means something.
cp "$srv/vxupdate.manifest" "$work/tampered"
printf 'X' | dd of="$work/tampered" bs=1 seek=30 conv=notrunc 2>/dev/null
if verify "$work/sec1.pem" "$work/tampered"; then fail "openssl verified a tampered list"; fi

# --- the sequence never goes back
if publish sign "$(tp "$srv")" --key "$(tp "$work/openssl.pem")" --sequence 41 --adopt; then
  fail "a lower sequence was published"
fi
verify "$work/openssl.pem" "$srv/vxupdate.manifest" || fail "a refused publication changed the folder"
before=$(date -u +%Y%m%d%H%M%S)
# Another key's list is current: a publisher with no record of the folder
# (its own state file) starts afresh from the time.
publish sign "$(tp "$srv")" --key "$(tp "$work/tool.pem")" --state "$(tp "$work/fresh.state")" ||
  fail "default sign: $(cat "$work/err")"
sequence=$(sed -n 2p "$srv/vxupdate.manifest")
objects_before=$(ls "$srv/objects" | wc -l)
publish prune "$(tp "$srv")" --keep 1 --pubkey "$(tp "$work/tool.pem")" || fail "prune: $(cat "$work/err")"
[[ $(ls "$srv/objects" | wc -l) == "$objects_before" ]] || fail "prune removed an object the list names"
[[ ${sequence#sequence } -ge $before ]] || fail "default $sequence is below the time $before"
verify "$work/tool.pem" "$srv/vxupdate.manifest" || fail "default publication does not verify"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "vxpublish agrees with openssl and the shell writer"

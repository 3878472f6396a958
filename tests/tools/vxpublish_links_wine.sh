#!/usr/bin/env bash
# The Windows vxpublish refuses a link in the folder it signs, as Wine shows
# one: Wine 8 reports a host symbolic link to a folder as a directory with
# FILE_ATTRIBUTE_REPARSE_POINT, which is what the tool checks. (Wine 8 shows
# a link to a file as a plain file and a dangling link not at all, and its
# CreateSymbolicLinkW and FSCTL_SET_REPARSE_POINT make no link, so those
# kinds are tested on the native build only.)
#   vxpublish_links_wine.sh VXPUBLISH.EXE RUNNER
set -euo pipefail
tool=$1
runner=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
tp() {
  local p=${1//\//\\}
  printf 'Z:%s' "$p"
}
publish() {
  local rc=0
  "$runner" "$tool" "$@" >"$work/out" 2>"$work/err" || rc=$?
  return "$rc"
}

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/key.pem" 2>/dev/null
mkdir -p "$work/outside/secrets"
printf 'not for desks' >"$work/outside/secrets/publisher.txt"

# A link at each place the tool looks: a listed subfolder, objects/ and
# publications/. Each stops the signing before anything is written.
for link in "sub/shared" "objects" "publications"; do
  srv="$work/srv-${link//\//-}"
  mkdir -p "$srv/sub"
  printf 'v1' >"$srv/app.exe"
  ln -s "$work/outside/secrets" "$srv/$link"
  if publish sign "$(tp "$srv")" --key "$(tp "$work/key.pem")"; then
    fail "$link: a link to a folder was signed"
  fi
  grep -qF "$link is a link" "$work/err" ||
    fail "$link: the refusal does not name the link: $(cat "$work/err")"
  [[ ! -e $srv/vxupdate.manifest ]] || fail "$link: a list was written"
  [[ ! -e $work/outside/secrets/vxupdate.manifest && $(ls "$work/outside/secrets") == publisher.txt ]] ||
    fail "$link: the tool wrote through the link"
done

# A folder swapped for a link at the worst moment (after the listing, before
# the reads: the tool waits there on its test hook). The folder handles
# refuse the reparse point Wine shows; nothing from outside is listed.
for link in "sub" "objects"; do
  srv="$work/swap-$link"
  mkdir -p "$srv/sub" "$srv/objects"
  printf 'v1' >"$srv/app.exe"
  printf 'not for desks' >"$srv/sub/publisher.txt"
  rm -f "$work/go" "$work/go.paused"
  VXPUBLISH_TEST_PAUSE="sign-listed=$(tp "$work/go")" \
    "$runner" "$tool" sign "$(tp "$srv")" --key "$(tp "$work/key.pem")" >"$work/out" 2>"$work/err" &
  pid=$!
  for _ in $(seq 6000); do
    [[ -e $work/go.paused ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [[ -e $work/go.paused ]] || fail "$link: the tool never reached the pause: $(cat "$work/err")"
  mv "$srv/$link" "$work/moved-$link"
  ln -s "$work/outside/secrets" "$srv/$link"
  touch "$work/go"
  rc=0
  wait "$pid" || rc=$?
  ((rc != 0)) || fail "$link swapped: signed anyway"
  grep -qF "$link" "$work/err" || fail "$link swapped: the refusal does not name it: $(cat "$work/err")"
  [[ ! -e $srv/vxupdate.manifest ]] || fail "$link swapped: a list was written"
  [[ $(ls "$work/outside/secrets") == publisher.txt ]] || fail "$link swapped: the tool wrote through the link"
done

# The same folder without the link signs: the refusal above is the link's.
srv="$work/srv-plain"
mkdir -p "$srv/sub"
printf 'v1' >"$srv/app.exe"
publish sign "$(tp "$srv")" --key "$(tp "$work/key.pem")" || fail "a plain folder: $(cat "$work/err")"

if ((failures > 0)); then exit 1; fi
echo "links refused"

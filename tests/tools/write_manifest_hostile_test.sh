#!/usr/bin/env bash
# The shell writer of the list over a publication folder that uploaders
# also write: every planted link stops it before anything is listed, and no
# file outside the folder is read or written through a name it uses.
#   write_manifest_hostile_test.sh SOURCE_DIR
set -euo pipefail
script="$(cd "$1" && pwd)/tools/vxpublish/write-manifest.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fresh_folder() {
  rm -rf "$work/srv" "$work/outside"
  mkdir -p "$work/srv/sub" "$work/outside"
  echo "program" >"$work/srv/app.exe"
  echo "library" >"$work/srv/sub/lib.dll"
  echo "PRIVATE KEY" >"$work/outside/key.pem"
}

expect_refused() {  # NAME SETUP...
  local name=$1
  shift
  fresh_folder
  (cd "$work/srv" && eval "$*")
  if (cd "$work/srv" && "$script" . 7 2030-01-01T00:00:00Z >"$work/out" 2>"$work/err"); then
    echo "FAIL $name: listed a folder holding a link"
    failures=$((failures + 1))
  elif grep -q '^file ' "$work/out" || [[ $(ls -A "$work/outside") != key.pem ]] ||
    [[ -d $work/srv/objects && ! -L $work/srv/objects && -n $(ls -A "$work/srv/objects") ]]; then
    echo "FAIL $name: something was published before the refusal"
    failures=$((failures + 1))
  else
    echo "ok   $name: $(head -c 200 "$work/err" | tr '\n' ' ')"
  fi
}

expect_refused "link to a file" 'ln -s ../outside/key.pem readme.txt'
expect_refused "link in a subfolder" 'ln -s ../../outside/key.pem sub/notes.txt'
expect_refused "link to a folder" 'ln -s ../outside docs'
expect_refused "objects as a link" 'ln -s ../outside objects'
expect_refused "publications as a link" 'ln -s ../outside publications'
expect_refused "objects as a file" 'echo x >objects'
expect_refused "dangling link" 'ln -s ../outside/missing gone.txt'
# A folder others can write could be swapped for a link between a check and
# a read: refused at any depth, named.
expect_refused "a subfolder the group can write" 'chmod g+w sub'
expect_refused "a deep folder anyone can write" 'mkdir -p sub/a/b && chmod o+w sub/a/b'
expect_refused "the folder itself shared" 'chmod 777 .'
for shared in sub sub/a/b; do
  fresh_folder
  mkdir -p "$work/srv/sub/a/b"
  chmod o+w "$work/srv/$shared"
  if (cd "$work/srv" && "$script" . 7 2030-01-01T00:00:00Z >/dev/null 2>"$work/err") ||
    ! grep -q "^\./$shared (owner" "$work/err"; then
    echo "FAIL $shared: a shared folder was not named: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
done

# A folder with no link: every file listed, each object in place under its
# SHA-256, no temporary copy left behind.
fresh_folder
hash=$(sha256sum <"$work/srv/app.exe")
hash=${hash%% *}
(cd "$work/srv" && "$script" . 8 2030-01-01T00:00:00Z >"$work/out")
if [[ $(grep -c '^file ' "$work/out") != 2 || ! -f "$work/srv/objects/$hash" ]]; then
  echo "FAIL plain folder: not listed or object missing"
  failures=$((failures + 1))
elif ls -A "$work/srv/objects" | grep -q '^\.incoming'; then
  echo "FAIL plain folder: a temporary copy was left behind"
  failures=$((failures + 1))
else
  echo "ok   plain folder: both files listed, objects in place, no temporary left"
fi

echo "write-manifest: $failures failed"
exit $((failures > 0))

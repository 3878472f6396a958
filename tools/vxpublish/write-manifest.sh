#!/usr/bin/env bash
# Writes the signed part of a server folder's update list (format 2) to
# stdout with plain shell tools, byte for byte as `vxpublish sign` writes it
# (docs/manifest.md), and copies every listed file to FOLDER/objects/SHA256
# when that object is not there yet (objects are never rewritten):
#   write-manifest.sh FOLDER SEQUENCE EXPIRES [SCOPE] [MANIFESTNAME]
# SCOPE defaults to the folder's own name in lower case. Then append the
# signature line and put the list in place in one rename:
#   cd /srv/updates/sales
#   tmp=$(mktemp vxupdate.manifest.tmp.XXXXXX) &&
#   write-manifest.sh . "$(date -u +%Y%m%d%H%M%S)" \
#       "$(date -u -d '+30 days' +%Y-%m-%dT%H:%M:%SZ)" >"$tmp" &&
#   printf 'signature %s\n' "$(openssl dgst -sha256 -sign key.pem "$tmp" | base64 -w0)" >>"$tmp" &&
#   mv "$tmp" vxupdate.manifest
# Left out: objects/, publications/, the list, its .sig (format 1) and their
# temporary files (NAME.tmp, NAME.tmp.*).
#
# The folder is written by uploaders and build jobs as well, so nothing in
# it is trusted: a link anywhere in it (to a file or a folder) stops the
# script with its name and target, before anything is listed, since a link
# would publish whatever it points at (a key file, say); objects/ must be a
# real folder; and each object is copied through a link-refusing read into a
# new file of an unpredictable name, made exclusively, whose own bytes give
# the listed size and SHA-256, and which is then renamed into place.
set -euo pipefail
export LC_ALL=C  # byte-wise case, length, sort order

folder=$1
sequence=$2
expires=$3
scope=${4:-}
name=${5:-vxupdate.manifest}

# The request path the updater sends: A-Z lowered, every byte outside the
# unreserved and sub-delim characters, ":", "@" and "/" as %XX.
encode() {
  local s out='' c i
  s=$(printf '%s' "$1" | tr 'A-Z' 'a-z')
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [a-z0-9._~!\$\&\'\(\)*+,\;=:@/-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}

if [[ -z $scope ]]; then
  scope=$(basename "$(realpath "$folder")")
fi
if [[ $scope == */* || $scope == *\\* ]]; then
  echo "write-manifest.sh: the scope is a folder name without / or \\" >&2
  exit 2
fi

printf 'vxupdate-manifest 2\nsequence %s\nexpires %s\nscope %s\n' "$sequence" "$expires" "$(encode "$scope")"
cd "$folder"
for kept in objects publications; do
  if [[ -L $kept || (-e $kept && ! -d $kept) ]]; then
    echo "write-manifest.sh: $kept is not a real folder" >&2
    exit 1
  fi
done
# A shell opens by name and cannot hold a folder open, so a folder that an
# uploader can write could be swapped for a link between a check and a
# read. The folder is therefore the signer's alone: every folder in it, at
# any depth, owned by the user running this and writable by no group or
# other user (docs/security.md).
me=$(id -u)
shared=$(find . -type d \( ! -uid "$me" -o -perm /022 \) -printf '%p (owner %u, mode %m)\n')
if [[ -n $shared ]]; then
  printf 'write-manifest.sh: folders others can write, nothing was listed (sign with vxpublish, which reads through handles, or make them yours alone):\n%s\n' "$shared" >&2
  exit 1
fi
links=$(find . -type l -printf '%P -> %l\n')
if [[ -n $links ]]; then
  printf 'write-manifest.sh: links are not published, nothing was listed:\n%s\n' "$links" >&2
  exit 1
fi
mkdir -p objects
# ">" under noclobber creates the file with O_EXCL, so it is never opened
# through a link planted at its name.
set -o noclobber
find . \( -path ./objects -o -path ./publications \) -prune -o -type f \
  ! -path "./$name" ! -path "./$name.sig" ! -path "./$name.tmp" ! -path "./$name.tmp.*" \
  ! -path "./$name.sig.tmp" -print0 |
  while IFS= read -r -d '' file; do
    file=${file#./}
    copy=objects/.incoming.$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')
    if ! dd if="$file" iflag=nofollow status=none >"$copy"; then
      rm -f -- "$copy"
      echo "write-manifest.sh: $file could not be read as a plain file" >&2
      exit 1
    fi
    size=$(stat -c %s -- "$copy")
    time=$(date -u -r "$file" +%Y-%m-%dT%H:%M:%SZ)
    hash=$(sha256sum <"$copy")
    hash=${hash%% *}
    if [[ -e objects/$hash ]]; then
      rm -f -- "$copy"
    else
      mv -n -- "$copy" "objects/$hash"
      rm -f -- "$copy"
    fi
    printf 'file %s %s %s %s\n' "$(encode "$file")" "$size" "$time" "$hash"
  done | sort

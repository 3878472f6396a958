#!/usr/bin/env bash
# Writes the signed part of a server folder's update list (format 2) to
# stdout with plain shell tools, byte for byte as `vxpublish sign` writes it
# (docs/manifest.md), and copies every listed file to FOLDER/objects/SHA256
# when that object is not there yet (objects are never rewritten):
#   write-manifest.sh FOLDER SEQUENCE EXPIRES [SCOPE] [MANIFESTNAME]
# SCOPE defaults to the folder's own name in lower case. Then append the
# signature line and put the list in place in one rename:
#   cd /srv/updates/sales
#   write-manifest.sh . "$(date -u +%Y%m%d%H%M%S)" \
#       "$(date -u -d '+30 days' +%Y-%m-%dT%H:%M:%SZ)" >vxupdate.manifest.tmp
#   printf 'signature %s\n' "$(openssl dgst -sha256 -sign key.pem vxupdate.manifest.tmp | base64 -w0)" \
#       >>vxupdate.manifest.tmp
#   mv vxupdate.manifest.tmp vxupdate.manifest
# Left out: objects/, publications/, the list, its .sig (format 1) and their
# .tmp files.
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
mkdir -p objects
# Regular files and links to files; links to folders are not followed.
find . \( -path ./objects -o -path ./publications \) -prune -o \
  \( -type f -o \( -type l -xtype f \) \) \
  ! -path "./$name" ! -path "./$name.sig" ! -path "./$name.tmp" ! -path "./$name.sig.tmp" -print0 |
  while IFS= read -r -d '' file; do
    file=${file#./}
    size=$(stat -L -c %s -- "$file")
    time=$(date -u -r "$file" +%Y-%m-%dT%H:%M:%SZ)
    hash=$(sha256sum <"$file")
    hash=${hash%% *}
    if [[ ! -e objects/$hash ]]; then
      cp -- "$file" "objects/$hash.tmp"
      [[ "$(sha256sum <"objects/$hash.tmp")" == "$hash  -" ]] || {
        rm -f "objects/$hash.tmp"
        echo "write-manifest.sh: $file changed while it was published" >&2
        exit 1
      }
      mv -n "objects/$hash.tmp" "objects/$hash"
      rm -f "objects/$hash.tmp"
    fi
    printf 'file %s %s %s %s\n' "$(encode "$file")" "$size" "$time" "$hash"
  done | sort

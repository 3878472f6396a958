#!/usr/bin/env bash
# Writes the update manifest of a server folder to stdout with plain shell
# tools, byte for byte as `vxpublish sign` writes it (docs/manifest.md):
#   write-manifest.sh FOLDER SEQUENCE EXPIRES [MANIFESTNAME]
#   write-manifest.sh /srv/updates/sales "$(date -u +%Y%m%d%H%M%S)" \
#       "$(date -u -d '+30 days' +%Y-%m-%dT%H:%M:%SZ)" >/srv/updates/sales/vxupdate.manifest.tmp
# The manifest itself, its signature and their .tmp files are left out.
# Sign the result with: openssl dgst -sha256 -sign key.pem -out NAME.sig NAME
set -euo pipefail
export LC_ALL=C  # byte-wise case, length, sort order

folder=$1
sequence=$2
expires=$3
name=${4:-vxupdate.manifest}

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

printf 'vxupdate-manifest 1\nsequence %s\nexpires %s\n' "$sequence" "$expires"
cd "$folder"
# Regular files and links to files; links to folders are not followed.
find . \( -type f -o \( -type l -xtype f \) \) \
  ! -path "./$name" ! -path "./$name.sig" ! -path "./$name.tmp" ! -path "./$name.sig.tmp" -print0 |
  while IFS= read -r -d '' file; do
    file=${file#./}
    size=$(stat -L -c %s -- "$file")
    time=$(date -u -r "$file" +%Y-%m-%dT%H:%M:%SZ)
    hash=$(sha256sum <"$file")
    printf '%s %s %s %s\n' "$(encode "$file")" "$size" "$time" "${hash%% *}"
  done | sort

#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, -fsanitize=fuzzer,address,undefined):
#   tests/fuzz/build.sh [OUTDIR]        default build/fuzz
# Each target is rebuilt only when one of its sources is newer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out"

flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
  -I"$root/src" -I"$root/tools/vxpublish")

# True when BINARY is missing or older than a source or any header.
stale() {
  local binary=$1 source
  shift
  [[ -x $binary ]] || return 0
  for source in "$@"; do [[ $source -nt $binary ]] && return 0; done
  [[ -n $(find "$root/src" "$root/tools" -name '*.h' -newer "$binary" -print -quit) ]]
}

build() {
  local name=$1
  shift
  local sources=("$root/tests/fuzz/$name.cpp" "$@")
  stale "$out/$name" "${sources[@]}" || return 0
  echo "fuzz: building $name"
  clang++ "${flags[@]}" "${sources[@]}" -lcrypto -o "$out/$name"
}

build fuzz_manifest "$root/src/core/manifest.cpp" "$root/src/core/manifest_acceptance.cpp" \
  "$root/src/net/url.cpp" "$root/src/sys/file_time.cpp" "$root/src/sys/sha256.cpp" \
  "$root/src/sys/sha256_posix.cpp" "$root/src/sys/ecdsa_verify.cpp"
build fuzz_der "$root/src/sys/der_reader.cpp" "$root/src/sys/p256_der.cpp" "$root/src/sys/base64.cpp" \
  "$root/tools/vxpublish/private_key_pem.cpp"

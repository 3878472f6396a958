#!/usr/bin/env bash
# Binary patches on three real changes: bytes on the wire against the
# changed files' full size, the patch maker's time natively, and applying a
# patch under Wine (output rate, peak memory).
#   bench/patch_bench.sh [WORK_DIR]        (default: build-bench-patch)
# Cases:
#   (a) VxUpdate.exe (win32 Release) built at two commits: VX_BENCH_NEW_COMMIT
#       (default: HEAD) and VX_BENCH_OLD_COMMIT, each from `git archive` with
#       the same toolchain and flags (no PE time stamp, so only the code
#       differs). The default old commit is the earliest whose updater
#       already rebuilds files from patches (the same program, a release
#       apart, not one that lacks the decoder and half the features); with
#       VX_BENCH_OLD_HOURS=H it is the last commit at least H hours older;
#   (b) a 64 MiB file of random bytes with 1% of them replaced in ten places;
#   (c) 5,000 files of 1-256 KiB, 50 of them changed by a few small edits.
# Applying (b) is timed three times: as the decoder and the file alone, with
# the result hashed (SHA-256 by the system provider), and the desk's whole
# way: the patch hashed into a part file, checked, read back and decoded,
# the result hashed.
# A patch goes on the wire only when listed (under half the full object);
# otherwise the full object does. Best of $VX_BENCH_RUNS (default 3).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-patch}")
mkdir -p "$work"
runs=${VX_BENCH_RUNS:-3}

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_build patch_bench
cmake --build "$work/native" --target vxpublish >>"$work/cmake-native.log"
vxpublish="$work/native/vxpublish"
data="$work/data"
mkdir -p "$data"

# --- (a) the program at two commits -------------------------------------
new_commit=$(git -C "$src" rev-parse "${VX_BENCH_NEW_COMMIT:-HEAD}")
new_time=$(git -C "$src" log -1 --format=%ct "$new_commit")
if [[ -n "${VX_BENCH_OLD_HOURS:-}" ]]; then
  old_before=$(date -u -d "@$((new_time - VX_BENCH_OLD_HOURS * 3600))" +%Y-%m-%dT%H:%M:%SZ)
  old_default=$(git -C "$src" log -1 --format=%H --before="$old_before" "$new_commit")
else
  old_default=$(git -C "$src" log --reverse --format=%H -S FetchByPatch "$new_commit" -- src/worker/staging.cpp | head -n1)
fi
old_commit=$(git -C "$src" rev-parse "${VX_BENCH_OLD_COMMIT:-$old_default}")
build_exe() {  # COMMIT OUT (kept per commit, so another pair reuses it)
  local tree="$work/tree-$1" kept="$work/VxUpdate-$1.exe"
  if [[ ! -s "$kept" ]]; then
    rm -rf "$tree" && mkdir -p "$tree/src"
    git -C "$src" archive "$1" | tar -x -C "$tree/src"
    cmake -S "$tree/src" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF \
      -DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-insert-timestamp \
      -DCMAKE_TOOLCHAIN_FILE="$tree/src/cmake/mingw-i686.cmake" >"$tree/cmake.log"
    cmake --build "$tree/build" --target VxUpdate -j2 >>"$tree/cmake.log"
    cp "$tree/build/VxUpdate.exe" "$kept"
  fi
  cp "$kept" "$2"
}
build_exe "$old_commit" "$data/VxUpdate-old.exe"
build_exe "$new_commit" "$data/VxUpdate-new.exe"

# --- (b) and (c): generated, the same bytes every run --------------------
python3 - "$data" <<'PY'
import os, random, sys
from pathlib import Path
data = Path(sys.argv[1])
rnd = random.Random(27)
if not (data / "big-new.bin").exists():
    size = 64 << 20
    old = bytearray(rnd.randbytes(size))
    new = bytearray(old)
    run = size // 100 // 10
    for i in range(10):
        at = rnd.randrange(i * size // 10, (i + 1) * size // 10 - run)
        new[at:at + run] = rnd.randbytes(run)
    (data / "big-old.bin").write_bytes(old)
    (data / "big-new.bin").write_bytes(new)
folder_old, folder_new = data / "folder-old", data / "folder-new"
if not folder_new.exists():
    folder_old.mkdir(); folder_new.mkdir()
    words = [rnd.randbytes(rnd.randrange(3, 9)).hex() for _ in range(400)]
    changed = set(rnd.sample(range(5000), 50))
    for i in range(5000):
        size = int(1024 * 256 ** rnd.random())          # 1 KiB .. 256 KiB, log-uniform
        if i % 2:                                       # half binary, half text
            body = bytearray(rnd.randbytes(size))
        else:
            text = " ".join(rnd.choice(words) for _ in range(size // 8 + 1)).encode()
            body = bytearray(text[:size])
        (folder_old / f"f{i:04d}").write_bytes(body)
        if i in changed:                                # three small edits and one insertion
            for _ in range(3):
                at = rnd.randrange(0, max(1, len(body) - 64))
                body[at:at + 64] = rnd.randbytes(64)
            at = rnd.randrange(0, len(body))
            body[at:at] = rnd.randbytes(256)
        (folder_new / f"f{i:04d}").write_bytes(body)
PY

# Makes OLD -> NEW into PATCH; prints "patch_bytes full_bytes wire_bytes".
patch_sizes() {
  "$vxpublish" make-patch "$1" "$2" "$3" >"$work/make.out"
  local patch full
  patch=$(stat -c %s "$3")
  full=$(stat -c %s "$2")
  if grep -q "(listed)" "$work/make.out"; then echo "$patch $full $patch"; else echo "$patch $full $full"; fi
}
read -r a_patch a_full a_wire <<<"$(patch_sizes "$data/VxUpdate-old.exe" "$data/VxUpdate-new.exe" "$data/exe.patch")"
read -r b_patch b_full b_wire <<<"$(patch_sizes "$data/big-old.bin" "$data/big-new.bin" "$data/big.patch")"
c_full=0 c_wire=0 c_changed=0 c_listed=0
for f in "$data"/folder-new/*; do
  name=$(basename "$f")
  cmp -s "$f" "$data/folder-old/$name" && continue
  read -r p full wire <<<"$(patch_sizes "$data/folder-old/$name" "$f" "$data/folder.patch")"
  c_full=$((c_full + full)) c_wire=$((c_wire + wire)) c_changed=$((c_changed + 1))
  [[ "$wire" == "$p" ]] && c_listed=$((c_listed + 1))
done

# The maker's time for (b), natively.
read -r make_wall make_rss _ <<<"$(bench_best "$vxpublish" make-patch "$data/big-old.bin" "$data/big-new.bin" "$data/big.patch")"

# --- applying under Wine --------------------------------------------------
# An empty base and the patch of an empty file give Wine's own footprint.
: >"$data/empty"
"$vxpublish" make-patch "$data/empty" "$data/empty" "$data/empty.patch" >/dev/null
export runs work
wine_out=$("$src/scripts/with-wine" "$work/win64" bash -c '
  set -euo pipefail
  exe=$1; data=$2
  one() { bench_best wine64 "$exe" "$(winpath "$data/$1")" "$(winpath "$data/$2")" "$(winpath "$data/$3")" "${@:4}"; }
  echo "exe $(one VxUpdate-old.exe exe.patch exe.out "$(stat -c %s "$data/VxUpdate-new.exe")")"
  cmp "$data/exe.out" "$data/VxUpdate-new.exe"
  echo "big $(one big-old.bin big.patch big.out "$(stat -c %s "$data/big-new.bin")")"
  cmp "$data/big.out" "$data/big-new.bin"
  echo "bighash $(one big-old.bin big.patch big.out "$(stat -c %s "$data/big-new.bin")" hash)"
  cmp "$data/big.out" "$data/big-new.bin"
  echo "bigchecked $(one big-old.bin big.patch big.out "$(stat -c %s "$data/big-new.bin")" checked)"
  cmp "$data/big.out" "$data/big-new.bin"
  echo "empty $(one empty empty.patch empty.out 0)"
' _ "$work/win64/bench/patch_bench.exe" "$data")
rm -f "$data/big.out" "$data/exe.out"
read -r _ a_wall a_rss a_sec <<<"$(grep '^exe ' <<<"$wine_out")"
read -r _ b_wall b_rss b_sec <<<"$(grep '^big ' <<<"$wine_out")"
read -r _ h_wall _ h_sec <<<"$(grep '^bighash ' <<<"$wine_out")"
read -r _ k_wall k_rss k_sec <<<"$(grep '^bigchecked ' <<<"$wine_out")"
read -r _ e_wall e_rss _ <<<"$(grep '^empty ' <<<"$wine_out")"

pct() { awk "BEGIN{printf \"%.2f%%\", 100 * $1 / $2}"; }
rate() { awk "BEGIN{printf \"%.0f\", $1 / $2 / 1e6}"; }
echo
echo "Binary patches ($(date -u +%F), old $(git -C "$src" log -1 --format='%h %cd' --date=format:'%F %H:%M' "$old_commit"), new $(git -C "$src" log -1 --format='%h %cd' --date=format:'%F %H:%M' "$new_commit"))"
printf '| case | changed full bytes | patch bytes | on the wire | share | target |\n|---|---|---|---|---|---|\n'
printf '| (a) VxUpdate.exe win32, two commits | %s | %s | %s | %s | 10%% |\n' "$a_full" "$a_patch" "$a_wire" "$(pct "$a_wire" "$a_full")"
printf '| (b) 64 MiB, 1%% changed in 10 places | %s | %s | %s | %s | 10%% |\n' "$b_full" "$b_patch" "$b_wire" "$(pct "$b_wire" "$b_full")"
printf '| (c) 5,000 files, %s changed (%s patches listed) | %s | - | %s | %s | 15%% |\n' "$c_changed" "$c_listed" "$c_full" "$c_wire" "$(pct "$c_wire" "$c_full")"
echo
printf '| work | result | target |\n|---|---|---|\n'
printf '| make-patch (b), native, best of %s | %s s, peak RSS %s MiB | 10 s |\n' "$runs" "$make_wall" "$(mib "$make_rss")"
printf '| apply (b) under Wine, in-process | %s s = %s MB/s of output (wall %s s) | 150 MB/s |\n' "$b_sec" "$(rate "$b_full" "$b_sec")" "$b_wall"
printf '| apply (b) under Wine with the result'"'"'s SHA-256, in-process | %s s = %s MB/s of output (wall %s s) | - |\n' "$h_sec" "$(rate "$b_full" "$h_sec")" "$h_wall"
printf '| apply (b) under Wine as the desk does: patch hashed into its part file, checked, read back, result hashed | %s s = %s MB/s of output (wall %s s), peak RSS %s MiB | 150 MB/s |\n' "$k_sec" "$(rate "$b_full" "$k_sec")" "$k_wall" "$(mib "$k_rss")"
printf '| apply (b) under Wine, peak RSS | %s MiB (base 64 MiB; Wine alone with an empty patch %s MiB) | base + 32 MiB |\n' "$(mib "$b_rss")" "$(mib "$e_rss")"
printf '| apply (a) under Wine, in-process | %s s = %s MB/s, peak RSS %s MiB | - |\n' "$a_sec" "$(rate "$a_full" "$a_sec")" "$(mib "$a_rss")"

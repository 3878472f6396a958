#!/usr/bin/env bash
# Builds the fuzz targets and runs each one for a while on a copy of its seed
# corpus (the seeds in tests/fuzz/corpus/ stay as they are):
#   tests/fuzz/run.sh [SECONDS] [OUTDIR]     default 60 seconds, build/fuzz
#   tests/fuzz/run.sh 10                     the short run of the test suite
#   tests/fuzz/run.sh 3600                   a long run on demand
# Exits 77 (skipped) when clang's libFuzzer is not installed, non-zero when a
# target finds a crash; the crashing input is left in OUTDIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
out=${2:-$root/build/fuzz}

if ! command -v clang++ >/dev/null ||
  ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
  clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "fuzz: clang++ with libFuzzer not available; skipped"
  exit 77
fi
"$root/tests/fuzz/build.sh" "$out"

status=0
for target in manifest der; do
  corpus=$out/corpus-$target
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  if ! (cd "$out" && "./fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=20000 "$corpus" "$root/tests/fuzz/corpus/$target" >"$out/fuzz_$target.log" 2>&1); then
    echo "fuzz: fuzz_$target failed; see $out/fuzz_$target.log" >&2
    tail -30 "$out/fuzz_$target.log" >&2
    status=1
  else
    grep -E '^(Done|#[0-9]+ *DONE)' "$out/fuzz_$target.log" | tail -1 || true
  fi
done
exit "$status"

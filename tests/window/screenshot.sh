#!/usr/bin/env bash
# Takes a picture of the update window in mid-run:
#   screenshot.sh WINDOW_TEST_EXE OUTPUT.png
# Runs the window test that holds the window open, waits until it says the
# window is ready, photographs the X display and lets the test go on.
set -euo pipefail
test_exe=$1
output=$2
mkdir -p "$(dirname "$output")"
[[ -n "${DISPLAY:-}" ]] || { echo "screenshot.sh: no DISPLAY" >&2; exit 1; }

signal_unix=$(mktemp -u /tmp/vxwindow_shot.XXXXXX)
trap 'rm -f "$signal_unix.ready" "$signal_unix.taken"' EXIT
# The test program sees the same file through Wine's Z: drive.
export VX_SCREENSHOT_SIGNAL="Z:${signal_unix//\//\\}"
log="$signal_unix.log"

"${VX_WINE:-/usr/lib/wine/wine64}" "$test_exe" --gtest_filter='*MidRunWindowForTheScreenshot*' >"$log" 2>&1 &
test_pid=$!
for _ in $(seq 1 600); do
  [[ -e "$signal_unix.ready" ]] && break
  kill -0 "$test_pid" 2>/dev/null || break
  sleep 0.1
done
status=0
if [[ -e "$signal_unix.ready" ]]; then
  sleep 0.5  # let the last paint reach the screen
  import -window root "$output" || status=1
else
  echo "screenshot.sh: the window never became ready" >&2
  status=1
fi
touch "$signal_unix.taken"
wait "$test_pid" || status=1
cat "$log"
rm -f "$log"
[[ $status -eq 0 ]] && echo "screenshot.sh: wrote $output"
exit $status

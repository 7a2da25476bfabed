#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on its own Xvfb display with a picture on the command line,
# waits for the report in the caption, checks both panes on a screenshot, closes the
# window with Ctrl+W and checks that the process ended cleanly, wrote its settings
# file and left no temporary files.
#   window-test.sh PATH/TO/lumesa PATH/TO/e2e_check [PATH/TO/lumesa-spi-helper PLUGIN-FOLDER]
# With a helper and a plug-in folder the picture is a PPM, which the plug-ins read in the
# helper beside the program: the helper must run locked down and end with the program.
set -euo pipefail
program=$1
check=$2
helper=${3:-}
plugins=${4:-}

for tool in Xvfb xdotool import cjpeg djpeg; do
  command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/lib.sh)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lumesa-e2e-XXXXXX")
xvfb_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/app.log" ] && { echo "--- program output"; cat "$work/app.log"; }
  exit 1
}

# A copy of the program in the scratch folder, so its settings file lands there.
cp "$program" "$work/lumesa"
picture=e2e.png
if [ -n "$helper" ]; then
  cp "$helper" "$work/lumesa-spi-helper"
  printf '[config]\nsusie=%s\n' "$plugins" >"$work/lumesa.ini"
  picture=e2e.ppm
fi
mkdir "$work/tmp"
mkdir -m 700 "$work/runtime"
"$check" make "$work/e2e.png" "$work/e2e.ppm"
cjpeg -baseline -quality 90 "$work/e2e.ppm" >"$work/reference.jpg"
djpeg "$work/reference.jpg" >"$work/reference.ppm"

# A display of our own: Xvfb picks a free number and writes it to the pipe.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log")
xvfb_pid=$!
read -r -t 30 display <&3 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"

(cd "$work" && exec env -u LANGUAGE LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime" ./lumesa "$work/$picture") >"$work/app.log" 2>&1 &
app_pid=$!

source_size=$(stat -c %s "$work/$picture")
jpeg_size=$(stat -c %s "$work/reference.jpg")
percent=$(awk -v j="$jpeg_size" -v s="$source_size" 'BEGIN { printf "%.0f", j / s * 100 }')
expected="$picture / ${source_size}→${jpeg_size} (${percent}%)"

window=
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing its report"
  window=$(xdotool search --onlyvisible --name "^${picture//./\\.} / " 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "no window captioned with the report"
caption=$(xdotool getwindowname "$window")
[ "$caption" = "$expected" ] || fail "caption '$caption', expected '$expected'"

# The caption is set before the panes are painted: retry the screenshot a while.
for attempt in $(seq 25); do
  import -window "$window" "$work/shot.png"
  if "$check" check "$work/shot.png" "$work/e2e.png" "$work/reference.ppm" >"$work/check.log" 2>&1; then
    break
  fi
  [ "$attempt" = 25 ] && fail "$(cat "$work/check.log")"
  sleep 0.2
done
cat "$work/check.log"

helper_pid=
if [ -n "$helper" ]; then
  helper_pid=$(pgrep -P "$app_pid" -f lumesa-spi-helper | head -1) || fail "no plug-in helper runs beside the program"
  helper_status=$(cat "/proc/$helper_pid/status")
  grep -q $'^Seccomp:\t2' <<<"$helper_status" || fail "the helper runs without its system-call filter"
  grep -q $'^NoNewPrivs:\t1' <<<"$helper_status" || fail "the helper may gain privileges"
fi

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+w
for _ in $(seq 150); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$app_pid" 2>/dev/null && fail "the program is still running after Ctrl+W"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "the program exited with status $status"
[ -f "$work/lumesa.ini" ] || fail "no settings file was written beside the program"
[ -z "$helper_pid" ] || ! kill -0 "$helper_pid" 2>/dev/null || fail "the plug-in helper outlived the program"
leftovers=$(find "$work/tmp" -mindepth 1 | head -5)
[ -z "$leftovers" ] || fail "temporary files left behind: $leftovers"
echo "PASS: caption '$caption', both panes checked, settings written, program ended${helper_pid:+, read by the locked-down helper $helper_pid}"

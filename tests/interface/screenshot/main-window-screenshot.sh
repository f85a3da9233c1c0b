#!/usr/bin/env bash
# Usage: main-window-screenshot.sh PROGRAM OUTPUT.png
# Runs PROGRAM on a fresh virtual screen with a fresh home, grabs the splash
# beside OUTPUT (splash.png), waits until the main window has been shown,
# grabs the whole screen into OUTPUT.png and fails when it is blank.
set -euo pipefail
program=$1
output=$2
if [ -z "${ZT_SCREENSHOT_INNER:-}" ]; then
  for tool in xvfb-run xauth import convert; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/setup installs it)"; exit 77; }
  done
  export ZT_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

home=$(mktemp -d)
cleanup() {
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$(dirname "$output")"

"$program" >"$home/stdout.txt" 2>&1 &
pid=$!

# The program logs into its logs folder; a window is up once the interface
# store has shown it.
wait_for() {
  for _ in $(seq 1 300); do
    grep -qs "received interface action: .*$1" "$XDG_STATE_HOME"/ZarvoTag/Logs/* "$home/stdout.txt" && return 0
    kill -0 "$pid" 2>/dev/null || { echo "screenshot: the program ended early"; cat "$home/stdout.txt"; exit 1; }
    sleep 0.1
  done
  echo "screenshot: no $1 within 30 s"
  tail -n 30 "$XDG_STATE_HOME"/ZarvoTag/Logs/* || true
  exit 1
}
wait_for displaySplashScreen
sleep 0.5
import -window root "$(dirname "$output")/splash.png"
wait_for displayMainScreen
sleep 1.5  # let it paint
import -window root "$output"
spread=$(convert "$output" -colorspace Gray -format "%[fx:standard_deviation]" info:)
echo "screenshot: $output (grey spread $spread)"
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || { echo "screenshot: the screen is blank"; exit 1; }

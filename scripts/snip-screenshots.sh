#!/usr/bin/env bash
# Takes the README's pictures of the snip overlay: a window of the fixture
# program under a selection with its size label, magnifier, hints and tool
# bar. Run inside tests/support/test-env.sh (KV_TEST_XORG=1 with
# KV_TEST_MONITORS and QT_SCREEN_SCALE_FACTORS for several monitors).
#   scripts/snip-screenshots.sh BUILD_DIR OUT.png X0 Y0 X1 Y1 MX MY
set -euo pipefail
build=$1 out=$2
read -r x0 y0 x1 y1 mx my <<< "$3 $4 $5 $6 $7 $8"
data=$(mktemp -d)
"$build/bin/kv_fixture_window" --title "Notes" --rect 160,120,900,600 > "$data/fixture.txt" &
fixture=$!
"$build/bin/korvane" --config "$data" &
korvane=$!
trap 'kill $korvane $fixture 2>/dev/null || true' EXIT
wait_for() { for _ in $(seq 1 400); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done; return 1; }
wait_for "$data/fixture.txt" ready
wait_for "$data/kvlog.txt" "Parsing command arguments"
xdotool key F1
wait_for "$data/kvlog.txt" "ready: "
sleep 1
xdotool mousemove "$x0" "$y0" mousedown 1 mousemove $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) mousemove "$x1" "$y1" mouseup 1
xdotool mousemove "$mx" "$my"
sleep 1
import -window root "$out"

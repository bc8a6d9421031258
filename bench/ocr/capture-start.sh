# Sourced by the capture scripts: a private Xvfb for the captures (ended
# with the script), and shot, which saves a window once two grabs in a row
# are the same (drawn).
# Usage: out=<folder> screen=<WxHxD>; . bench/ocr/capture-start.sh
mkdir -p "$out"
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
while [ ! -s "$work/display" ]; do sleep 0.1; done
DISPLAY=:$(cat "$work/display")
export DISPLAY
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# shot <window title> <file>
shot() {
    id=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
    prev=""
    for _ in $(seq 1 100); do
        sleep 0.2
        import -window "$id" "$work/shot.png" 2>/dev/null || continue
        sum=$(md5sum <"$work/shot.png")
        [ "$sum" = "$prev" ] && break
        prev=$sum
    done
    cp "$work/shot.png" "$2"
}

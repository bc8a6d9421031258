#!/bin/sh
# Captures screen text drawn by a real Xft client (Tk labels) on a private
# Xvfb for the OCR evaluation: proportional families at 10-16 px, light and
# dark, with subpixel (RGB, default LCD filter) and full hinting, the way a
# desktop set to subpixel text draws it.
#
# Usage: bench/ocr/capture_tk.sh <folder>
# then:  KV_OCR_EVAL_CAPTURES=<folder> build-bench/bin/ocr_bench_ocr_accuracy
# Needs: Xvfb, tk (wish), xdotool, ImageMagick's import, the families below.
set -eu
out=$1 screen=1200x600x24
# shellcheck source=bench/ocr/capture-start.sh
. "$(dirname "$0")/capture-start.sh"

# Xft takes its subpixel order and hinting from fontconfig.
cat >"$work/fonts.conf" <<'XML'
<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><include>/etc/fonts/fonts.conf</include>
<match target="font"><edit name="rgba" mode="assign"><const>rgb</const></edit>
<edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
<edit name="hintstyle" mode="assign"><const>hintfull</const></edit></match></fontconfig>
XML
export FONTCONFIG_FILE="$work/fonts.conf"

cat >"$work/dates.txt" <<'TXT'
Updated 2026-03-08 at 14:05
Due March 8, 2026 (2026-03-08)
Invoice date: 2025-12-31, paid 2026-01-15
Meeting moved to 2026-04-22 10:30-11:15
Last login: Tue Mar 3 09:41:27 2026 from 10.0.4.17
Backup 2026-02-28_23-59 finished in 4 min 12 s
Version 3.12.1-2 released on 2025-11-04
Order #A-40321 shipped 2026-01-07, ETA Jan 12
TXT
cat >"$work/prose.txt" <<'TXT'
The quick brown fox jumps over the lazy dog.
Please review the attached file before Friday.
Total: 1,284.50 EUR (incl. 19% VAT)
Build #4821 passed in 3m 12s on main
Call +44 20 7946-0958 or mail support@example.org
Temperature 21.5 C, humidity 48%, wind 12 km/h
Released 2026-05-19; next check-in 09:00-09:30
See section 4.2.1 (pages 17-23) for details.
TXT

n=0
# label <family> <px> <fg> <bg> <text file> <name>
label() {
    cat >"$work/t.tcl" <<TCL
wm title . tkcap
wm geometry . 900x420+0+0
. configure -bg {$4}
set f [font create -family {$1} -size -$2]
set i 0
set fh [open {$5}]
while {[gets \$fh line] >= 0} {
    label .l\$i -text \$line -font \$f -bg {$4} -fg {$3}
    pack .l\$i -anchor w -padx 8 -pady 2
    incr i
}
TCL
    wish "$work/t.tcl" &
    pid=$!
    base="$out/$(printf %03d $n)"
    shot tkcap "$base.png"
    kill $pid
    wait $pid 2>/dev/null || true
    cp "$5" "$base.txt"
    printf 'eng\n%s\ntk%s\nheld\n' "$6" "$2" >"$base.lang"
    n=$((n + 1))
}

for family in Carlito "DejaVu Sans" "Liberation Sans" "Liberation Serif" "Noto Sans" Cantarell Go FreeSans \
    "Nimbus Sans" "DejaVu Serif"; do
    for px in 10 11 12 13 16; do
        for text in dates prose; do
            label "$family" $px black white "$work/$text.txt" "$text-$family-${px}px-light"
            label "$family" $px '#e0e0e0' '#202428' "$work/$text.txt" "$text-$family-${px}px-dark"
        done
    done
done
echo "capture_tk: $n captures in $out"

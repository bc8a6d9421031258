#!/bin/sh
# Captures screen text from real X clients on a private Xvfb for the OCR
# evaluation: xterm with Xft monospace fonts (greyscale and subpixel, full
# hinting), with bitmap fonts (misc-fixed 6x10 at a 10-pixel pitch, 9x15),
# with CJK in double-width cells, and xmessage dialogs.
#
# Usage: bench/ocr/capture_x.sh <folder>
# then:  KV_OCR_EVAL_CAPTURES=<folder> build-bench/bin/ocr_bench_ocr_accuracy
# Needs: Xvfb, xterm, xmessage (x11-utils), xdotool, ImageMagick's import,
# xfonts-base, fonts-hack, fonts-dejavu, fonts-wqy-microhei.
set -eu
out=$1 screen=1600x1000x24
# shellcheck source=bench/ocr/capture-start.sh
. "$(dirname "$0")/capture-start.sh"
n=0

# Grabs the window titled $1 once drawn.
grab() {
    shot "$1" "$out/$(printf %03d $n).png"
}

# save <text file> <lang> <name> <kind> <held|kept>
save() {
    cp "$1" "$out/$(printf %03d $n).txt"
    printf '%s\n%s\n%s\n%s\n' "$2" "$3" "$4" "$5" >"$out/$(printf %03d $n).lang"
    n=$((n + 1))
}

cat >"$work/shell.txt" <<'TXT'
$ grep -rn "main" src/ --include=*.cpp
src/app/main.cpp:12:int main(int argc, char** argv)
$ make -j8 2>&1 | tail -n 3
[100%] Linking CXX executable korvane
$ ls -l report-2024-06-15.pdf
-rw-r--r-- 1 anna anna 48213 Jun 15 09:41 report-2024-06-15.pdf
$ git rev-parse --short HEAD
a3f9c21
$ korvane --version --verbose
TXT
cat >"$work/caps.txt" <<'TXT'
HISTORY EXPANSION
The shell supports a history expansion feature
LC_MESSAGES
This variable determines the locale category
HELLO KORVANE 2026
OK, SOS
Line 1: quick brown fox
Step 1: open the file
HTTP 404 NOT FOUND
TXT
cat >"$work/cjk.txt" <<'TXT'
中文识别测试：你好，世界
文件(F) 编辑(E) 视图(V)
请运行 make -j8 后重试
版本 2.1.0 (64 位)
TXT

# term <title> <text> <lang> <name> <held|kept> <xterm options...>
term() {
    t_title=$1 t_text=$2 t_lang=$3 t_name=$4 t_held=$5
    shift 5
    xterm -geometry 72x12+0+0 -bg white -fg black -T "$t_title" "$@" \
        -e sh -c "cat '$t_text'; printf '\033[?25l'; sleep 600" &
    pid=$!
    grab "$t_title"
    kill $pid
    save "$t_text" "$t_lang" "$t_name" xterm "$t_held"
}

i=0
for look in "xft-hack-10-subpixel|-fa|Hack:size=10:rgba=rgb:hintstyle=hintfull" \
            "xft-dejavu-mono-9-grey|-fa|DejaVu Sans Mono:size=9:antialias=true:rgba=none" \
            "xft-liberation-mono-11-subpixel|-fa|Liberation Mono:size=11:rgba=rgb" \
            "bitmap-6x10|-fn|6x10" \
            "bitmap-9x15|-fn|9x15"; do
    name=${look%%|*}
    opts=${look#*|}
    flag=${opts%%|*}
    font=${opts#*|}
    for page in shell caps; do
        held=kept
        [ $((i % 4)) -eq 3 ] && held=held
        term "kvcap$n" "$work/$page.txt" eng "xterm-$page-$name" $held $flag "$font"
        i=$((i + 1))
    done
done
for look in "DejaVu Sans Mono:size=11|kept" "Noto Sans Mono:size=10|held"; do
    term "kvcap$n" "$work/cjk.txt" chi_sim+eng "xterm-cjk-${look%%|*}" "${look#*|}" \
        -fa "${look%%|*}" -fd "WenQuanYi Micro Hei Mono:size=11"
done

# xmessage <text> <held|kept> <options...>: the dialog with its buttons.
msg() {
    printf '%s\n' "$1" >"$work/msg.txt"
    held=$2
    shift 2
    xmessage -name "kvcap$n" -title "kvcap$n" -geometry +0+0 "$@" -file "$work/msg.txt" &
    pid=$!
    grab "kvcap$n"
    kill $pid
    { cat "$work/msg.txt"; echo "Save Cancel"; } >"$work/msgtruth.txt"
    save "$work/msgtruth.txt" eng "xmessage-$n" xmessage "$held"
}
msg "Save changes to notes-2024-06-15.txt before closing?" kept -buttons Save,Cancel
msg "The file ~/.config/korvane/rc is read-only (error 13)." kept -buttons Save,Cancel -fn 9x15
msg "HELLO KORVANE: 3 files - 12 MB in total" held -buttons Save,Cancel -fn 6x13
echo "$n images in $out"

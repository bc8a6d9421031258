#!/usr/bin/env python3
"""Character error rate of the tesseract command line on the evaluation set.

Usage: KV_OCR_EVAL_DUMP=/tmp/evalset build-bench/bin/ocr_bench_ocr_accuracy  (writes the set)
       bench/ocr/cer.py /tmp/evalset [--screens] [tesseract options...]

Each NNN.png is read with `tesseract NNN.png - -l <its languages>` and scored as
bench_ocr_accuracy scores the engines: runs of white space are one space, and
the error rate is the edit distance over the characters of the expected text.
Further arguments go to tesseract as they are ("--psm 6" reads each image as
one block, as the system engine does), to compare one setting at a time.
"""
import pathlib
import subprocess
import sys


def normalized(text):
    return " ".join(text.split())


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        diag, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            up = row[j]
            row[j] = min(up + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1]))
            diag = up
    return row[len(b)]


def subsets(name, lang):
    kind = "screen" if name.startswith("screen") else "multi" if name.split("-")[0] in ("menu", "form", "message") else "single"
    return ["all", "chinese" if "chi_sim" in lang else "latin", kind]


def main():
    folder = pathlib.Path(sys.argv[1])
    screens = "--screens" in sys.argv
    options = [a for a in sys.argv[2:] if a != "--screens"]
    tally = {}
    for png in sorted(folder.glob("*.png")):
        lang, name = png.with_suffix(".lang").read_text().split("\n")[:2]
        if name.startswith("screen") and not screens:
            continue
        want = normalized(png.with_suffix(".txt").read_text())
        got = subprocess.run(["tesseract", str(png), "-", "-l", lang] + options, capture_output=True, text=True).stdout
        errors = edit_distance(normalized(got), want)
        if errors:
            print(f"{name}: {errors} errors\n  want \"{want}\"\n  read \"{normalized(got)}\"", file=sys.stderr)
        for key in subsets(name, lang):
            e, c = tally.get(key, (0, 0))
            tally[key] = (e + errors, c + len(want))
    for key, (e, c) in tally.items():
        print(f"{key}: {100.0 * e / c:.2f} % ({e} of {c})")


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Installs the font families the generated OCR evaluation set draws with
# (bench/ocr/GeneratedSet.cpp) beyond those scripts/install-deps.sh installs
# for the tests. Idempotent: scripts/install-deps.sh asks apt only for what is missing.
set -euo pipefail

packages=(
  # held out: never looked at while the decoding rules are tuned
  fonts-go fonts-freefont-ttf fonts-crosextra-carlito fonts-wqy-zenhei
)

exec "$(dirname "$0")/../../scripts/install-deps.sh" "${packages[@]}"

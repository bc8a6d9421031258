#!/usr/bin/env bash
# Installs the font families the generated OCR evaluation set draws with
# (bench/ocr/GeneratedSet.cpp) beyond those scripts/install-deps.sh installs
# for the tests. Idempotent: it asks apt only for packages that are missing.
set -euo pipefail

packages=(
  # held out: never looked at while the decoding rules are tuned
  fonts-go fonts-freefont-ttf fonts-crosextra-carlito fonts-wqy-zenhei
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-fonts: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

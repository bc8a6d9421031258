#!/usr/bin/env bash
# Installs what Korvane needs to build, run, test and benchmark on Debian 12.
# Idempotent: it asks apt only for packages that are missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git lld clang libclang-rt-14-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-qpa-plugins libgl-dev qt6-image-formats-plugins qt6-translations-l10n
  # X11 layer
  libx11-dev libx11-xcb-dev libxcb1-dev libxcb-shm0-dev libxcb-shape0-dev libxcb-xinput-dev libxcb-xtest0-dev
  libxcb-keysyms1-dev libxcb-randr0-dev libxcb-xkb-dev libxcb-image0-dev libxcb-icccm4-dev
  libxcb-ewmh-dev libxkbcommon-dev libxkbcommon-x11-dev
  # accessibility (control detection) and D-Bus
  at-spi2-core libatspi2.0-dev dbus dbus-x11
  # protected strings, text recognition
  libsodium-dev libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim fonts-wqy-microhei fonts-dejavu-core fonts-urw-base35
  # every family a test or benchmark draws with by name
  fonts-noto-core fonts-noto-mono fonts-liberation fonts-cantarell fonts-hack fonts-firacode fonts-crosextra-carlito
  # the OCR benchmark's held-out families (Go, Go Mono, FreeSans, FreeMono, WenQuanYi Zen Hei)
  fonts-go fonts-freefont-ttf fonts-wqy-zenhei
  # the OCR benchmark's second held-out group, read once (Arimo, Tinos, Cousine, mononoki, Hermit, Droid Sans Fallback)
  fonts-croscore fonts-mononoki fonts-hermit fonts-droid-fallback
  # the OCR benchmark's third held-out group, read once (Open Sans, Lato, Oxygen, Anonymous Pro, Fantasque Sans Mono, AR PL UMing)
  fonts-open-sans fonts-lato fonts-oxygen fonts-anonymous-pro fonts-fantasque-sans fonts-arphic-uming
  # the OCR benchmark's fourth held-out group, read once (Roboto, Inter, JetBrains Mono, Inconsolata, AR PL UKai)
  fonts-roboto-unhinted fonts-inter fonts-jetbrains-mono fonts-inconsolata fonts-arphic-ukai
  # the OCR benchmark's fifth held-out group, read once (URW Gothic, Clear Sans, P052, Courier Prime Code, M+ Code, LXGW WenKai)
  fonts-clear-sans fonts-courier-prime fonts-mplus fonts-lxgw-wenkai
  # the X clients bench/ocr/capture_x.sh captures for the OCR evaluation
  xterm xfonts-base
  # tests and benchmarks
  libgtest-dev libbenchmark-dev xvfb xauth x11-utils x11-xserver-utils xdotool xclip imagemagick
  openbox python3 python3-gi xserver-xorg-core xserver-xorg-video-dummy desktop-file-utils
  # load for the tests that must hold on a busy machine (see README)
  stress-ng
  # a compositing manager, for translucent windows (the pinned images' glow) in tests
  xcompmgr
  # npm packages (ONNX Runtime, OCR models)
  nodejs npm
)

# One dpkg-query for all of them (one per package took seconds); packages it
# does not know are missing too.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    # nodejs/npm may come from elsewhere than Debian on a developer machine
    if { [ "$p" = nodejs ] && command -v node >/dev/null; } || { [ "$p" = npm ] && command -v npm >/dev/null; }; then
      continue
    fi
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages pinned by package-lock.json, installed into third_party/npm.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$root/third_party/npm/package-lock.json" ]; then
  if [ ! -d "$root/third_party/npm/node_modules" ] ||
     [ "$root/third_party/npm/package-lock.json" -nt "$root/third_party/npm/node_modules/.package-lock.json" ]; then
    echo "install-deps: installing npm packages"
    (cd "$root/third_party/npm" && npm ci --no-audit --no-fund --ignore-scripts)
  fi
fi
# The files Korvane takes from those packages must be the ones we checked.
if [ -f "$root/third_party/npm/files.sha256" ] && [ -d "$root/third_party/npm/node_modules" ]; then
  (cd "$root/third_party/npm" && sha256sum --check --quiet files.sha256) ||
    { echo "install-deps: npm files differ from third_party/npm/files.sha256" >&2; exit 1; }
fi

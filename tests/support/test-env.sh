#!/usr/bin/env bash
# Runs one test program in a world of its own: a private Xvfb, a private
# D-Bus session bus and fresh HOME / XDG folders, so tests never touch the
# developer's display or files and can run side by side.
#
#   KV_TEST_SCREEN   Xvfb screen geometry (default 1920x1080x24)
#   KV_TEST_WM=1     start openbox as the window manager
#   KV_TEST_COMPOSITOR=1 start xcompmgr, so translucent windows blend
#   KV_TEST_XVFB_ARGS extra Xvfb arguments
#   KV_TEST_ATSPI=1  start the accessibility (AT-SPI) bus under the session bus
#   KV_TEST_XORG=1   run the X.Org server with the dummy driver (a 4480x1440
#                    framebuffer, root only) in place of Xvfb: it accepts
#                    RandR 1.5 monitors, which Qt turns into one screen each
#   KV_TEST_MONITORS with KV_TEST_XORG: "name geometry output,..." for
#                    `xrandr --setmonitor`; a monitor on the output DUMMY0
#                    replaces the server's own, e.g. "KV1 1920/508x1080/286+0+0
#                    DUMMY0,KV2 2560/677x1440/381+1920+0 none"
set -euo pipefail

root=$(mktemp -d "${TMPDIR:-/tmp}/kvtest.XXXXXX")
cleanup() {
  local rc=$?
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${cm_pid:-}" ] && kill "$cm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$root"
  exit $rc
}
trap cleanup EXIT INT TERM

mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
export KV_TEST_ROOT="$root"
# A test program that crashes ends at once with its signal: QtTest's own
# handler would fork a debugger for a stack trace, and fork() inside a signal
# handler hangs when the crash has broken the heap's locks.
export QTEST_DISABLE_STACK_DUMP=1

if [ -z "${KV_TEST_NO_X:-}" ]; then
  exec 5> "$root/display"
  if [ -n "${KV_TEST_XORG:-}" ]; then
    cat > "$root/xorg.conf" <<'XORG'
Section "Device"
  Identifier "d"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "m"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "4480x1440" 100.0 4480 4488 4496 4504 1440 1441 1442 1443
EndSection
Section "Screen"
  Identifier "s"
  Device "d"
  Monitor "m"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "4480x1440"
    Virtual 4480 1440
  EndSubSection
EndSection
XORG
    Xorg -displayfd 5 -config "$root/xorg.conf" -noreset -nolisten tcp -logfile "$root/xorg.log" \
      > "$root/xvfb.log" 2>&1 &
  else
    Xvfb -displayfd 5 -screen 0 "${KV_TEST_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
      ${KV_TEST_XVFB_ARGS:-} > "$root/xvfb.log" 2>&1 &
  fi
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$root/display" ] && break
    sleep 0.05
  done
  exec 5>&-
  if [ ! -s "$root/display" ]; then
    echo "test-env: Xvfb did not start" >&2
    cat "$root/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$root/display")"
  if [ -n "${KV_TEST_XORG:-}" ] && [ -n "${KV_TEST_MONITORS:-}" ]; then
    IFS=',' read -ra monitors <<< "$KV_TEST_MONITORS"
    for m in "${monitors[@]}"; do
      # shellcheck disable=SC2086 # "name geometry output" are three arguments
      xrandr --setmonitor $m
    done
  fi
  export QT_QPA_PLATFORM=xcb
  unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY
  if [ -n "${KV_TEST_WM:-}" ]; then
    openbox --sm-disable > "$root/wm.log" 2>&1 &
    wm_pid=$!
    # A loaded machine can take seconds to start it; windows mapped before it
    # runs would be placed by it later, as a test does not expect. It names
    # its check window on the root before it has read its configuration, and
    # a window mapped then may stay unmapped for good (3 % of the runs of a
    # test beside a loaded machine): its client list, set once its screen is
    # set up, is the sign that it maps windows.
    wm_ready=
    for _ in $(seq 1 1200); do
      xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id' && wm_ready=1 && break
      sleep 0.05
    done
    [ -n "$wm_ready" ] || echo "test-env: openbox did not come up within a minute" >&2
  fi
  if [ -n "${KV_TEST_COMPOSITOR:-}" ]; then
    xcompmgr > "$root/cm.log" 2>&1 &
    cm_pid=$!
    # xcompmgr names the window that owns _NET_WM_CM_S0 after itself.
    cm_ready=
    for _ in $(seq 1 1200); do
      xwininfo -root -children 2>/dev/null | grep -q '"xcompmgr"' && cm_ready=1 && break
      sleep 0.05
    done
    [ -n "$cm_ready" ] || echo "test-env: xcompmgr did not come up within a minute" >&2
  fi
fi

# The test program runs as a child so the clean-up above always happens.
if [ -n "${KV_TEST_ATSPI:-}" ]; then
  # As a desktop session does: the accessibility bus is up before programs start.
  dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately > "$KV_TEST_ROOT/atspi.log" 2>&1 &
    for _ in $(seq 1 100); do
      dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        > /dev/null 2>&1 && break
      sleep 0.05
    done
    exec "$@"' kv-atspi "$@"
else
  dbus-run-session -- "$@"
fi

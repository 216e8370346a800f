#!/usr/bin/env bash
# Runs the demo window against the demo relay in a sandbox of its own: a home
# folder under the build tree (so Codex's and CC Switch's real files are never
# touched), a private D-Bus session with its own keyring (so a real stored key
# is never replaced), and stand-ins for Codex and CC Switch on the PATH.
#   session.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

demo="$build/demo"
mkdir -p "$demo/home"
runtime=$(mktemp -d "${TMPDIR:-/tmp}/zt-demo.XXXXXX")
chmod 700 "$runtime"
export HOME="$demo/home" XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$demo/home/.local/share" \
       XDG_CONFIG_HOME="$demo/home/.config" XDG_CACHE_HOME="$demo/home/.cache" \
       PATH="$here/bin:$PATH" ZT_DEMO_BUILD="$build"
unset CODEX_HOME

cleanup() {
  [ -n "${relay_pid:-}" ] && kill "$relay_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT INT TERM

"$build/tools/relay/zt-relay" --demo &
relay_pid=$!
for _ in $(seq 100); do
  (exec 3<>/dev/tcp/127.0.0.1/47380) 2>/dev/null && break
  kill -0 "$relay_pid" 2>/dev/null || { echo "demo: zt-relay did not start" >&2; exit 1; }
  sleep 0.05
done

echo "demo: home folder $HOME" >&2
echo "demo: any API key of 12 or more visible characters works, for example sk-demo-0123456789" >&2

display_wrapper=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no desktop session; running the window on a virtual display (xvfb-run)" >&2
  display_wrapper=(xvfb-run -a)
fi

dbus-run-session -- "${display_wrapper[@]}" sh -c '
  # The demo keyring lives in the demo home; its password only guards demo keys.
  printf "zt-demo-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  NO_AT_BRIDGE=1 exec "$ZT_DEMO_BUILD/tools/relay/zt-agent-demo"'

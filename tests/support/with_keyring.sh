#!/bin/sh
# Runs a command inside a private D-Bus session bus, with a temporary home, so
# that tests never touch the user's own keyring or files.
#   with_keyring.sh CMD...               a fresh gnome-keyring whose login keyring is unlocked
#   with_keyring.sh --locked CMD...      the same keyring, locked
#   with_keyring.sh --no-keyring CMD...  a bus with no Secret Service at all
set -eu
mode=unlocked
case "${1:-}" in
  --locked) mode=locked; shift ;;
  --no-keyring) mode=none; shift ;;
esac

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zt-keyring.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"

# The bus has no service directories: nothing is activated behind our back, so
# "no Secret Service" really means none.
cat > "$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/.local/share" \
       XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" ZT_KEYRING_MODE="$mode"
unset DISPLAY WAYLAND_DISPLAY

# dbus-daemon warns when it may not raise its descriptor limit; that is noise here.
exec dbus-run-session --config-file="$tmp/bus.conf" -- sh -c '
  if [ "$ZT_KEYRING_MODE" != none ]; then
    # A password on standard input creates the login keyring, unlocked, and
    # makes it the default collection (an empty password creates nothing).
    printf "zt-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    # The daemon forks before it owns its bus name; wait until it answers.
    tries=0
    until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
      tries=$((tries + 1))
      [ "$tries" -lt 100 ] || { echo "with_keyring: gnome-keyring did not start" >&2; exit 1; }
      sleep 0.05
    done
    if [ "$ZT_KEYRING_MODE" = locked ]; then
      # Locking all collections through the Secret Service itself.
      gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.Lock "[\"/org/freedesktop/secrets/collection/login\"]" >/dev/null
    fi
  fi
  exec "$@"' sh "$@"

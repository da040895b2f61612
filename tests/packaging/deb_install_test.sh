#!/usr/bin/env bash
# Makes the .deb from a finished build, installs it with apt into a fresh minimal Debian 12 root
# and starts the program there: offscreen, and on a private X server when Xvfb is at hand. Each run
# must still be alive after a few seconds and print no error about a missing module or plugin.
# Needs root (debootstrap, chroot) and Debian's package mirror, taken from apt's own sources.
# Usage: deb_install_test.sh BUILD_DIR
# Downloads are kept in OTTERTERM_DEB_TEST_CACHE (default ~/.cache/otterterm-deb-test).
set -euo pipefail
build=$(cd "$1" && pwd)
[[ $(id -u) -eq 0 ]] || { echo "deb_install_test: needs root"; exit 1; }
command -v debootstrap >/dev/null || { echo "deb_install_test: debootstrap is missing (scripts/setup-deps)"; exit 1; }

# The first Debian mirror apt is set up with (deb822 sources first, then the one-line format).
mirror=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2; exit}')
[[ -n $mirror ]] || mirror=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
  awk '{print $2; exit}')
[[ -n $mirror ]] || { echo "deb_install_test: no Debian mirror in apt's sources"; exit 1; }

cache=${OTTERTERM_DEB_TEST_CACHE:-$HOME/.cache/otterterm-deb-test}
mkdir -p "$cache/debootstrap" "$cache/apt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step() { printf '\n== %s (%ds)\n' "$*" "$SECONDS"; }

step "package"
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/otterterm_*.deb)
echo "$deb"
dpkg-deb -f "$deb" Depends

# Everything below runs in a mount namespace of its own: the mounts inside the root vanish with
# it, so removing the folder afterwards can never reach the host's /dev or /proc.
export work deb mirror cache
unshare --mount --propagation private bash -euo pipefail -c '
step() { printf "\n== %s (%ds)\n" "$*" "$SECONDS"; }
root=$work/root
step "debootstrap bookworm (minbase) from $mirror"
debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -30 "$work/debootstrap.log"; exit 1; }

# The same sources as this machine (with its updates and security suites), and a kept cache.
rm -f "$root/etc/apt/sources.list"
cp -r /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
[[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$root/etc/apt/"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$cache/apt" "$root/var/cache/apt/archives"
mkdir -p /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
cp "$deb" "$root/tmp/"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
step "apt install ./$(basename "$deb")"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "./tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 || { tail -40 "$work/apt.log"; exit 1; }
in_root dpkg -s otterterm | grep -E "^(Status|Version):"

# Starts the program with the given environment, waits, and fails if it ended or complained.
run_for_a_while() {
  local name=$1
  shift
  local log=$work/$name.log
  in_root env HOME=/root XDG_RUNTIME_DIR=/tmp "$@" otterterm >"$log" 2>&1 &
  local pid=$!
  sleep 8
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    echo "otterterm ($name) ended early with status $status:"
    cat "$log"
    exit 1
  fi
  kill "$pid"
  wait "$pid" || true
  if grep -Ei "is not installed|module .* not found|could not load|cannot load|failed to load|qrc:.*error" "$log"; then
    echo "otterterm ($name) reported errors; its output:"
    cat "$log"
    exit 1
  fi
  echo "otterterm ($name) ran for 8 s"
}

step "start offscreen"
run_for_a_while offscreen QT_QPA_PLATFORM=offscreen

if command -v Xvfb >/dev/null && command -v xwininfo >/dev/null; then
  step "start on a private X server"
  display=:$((100 + RANDOM % 800))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
  (sleep 5; xwininfo -display "$display" -root -tree >"$work/windows.txt" 2>&1) &
  run_for_a_while xcb QT_QPA_PLATFORM=xcb DISPLAY="$display"
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  grep -q "OtterTerm" "$work/windows.txt" ||
    { echo "no OtterTerm window on the X server:"; cat "$work/windows.txt"; exit 1; }
  grep "OtterTerm" "$work/windows.txt" | head -3
fi
'
step "deb install ok"

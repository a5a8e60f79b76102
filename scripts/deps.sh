#!/usr/bin/env bash
# Installs what the project needs on a Debian machine: Debian packages (skipped when
# already present) and the portal's npm packages from the committed lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev googletest
  libwebkit2gtk-4.1-dev libgtk-3-dev libxtst-dev
  libbrotli-dev libcurl4-openssl-dev libssl-dev ca-certificates
  nlohmann-json3-dev libboost1.81-dev libsqlite3-dev sqlite3 libxlsxwriter-dev
  xvfb xauth xdotool chromium fonts-dejavu-core
  wrk python3-aiosmtpd dbus-daemon python3-dbusmock
)
# Node.js may come from elsewhere than Debian (its own npm included): install it only when absent.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp=portal/node_modules/.ternova-lock
if [ ! -f "$stamp" ] || ! cmp -s portal/package-lock.json "$stamp"; then
  (cd portal && npm ci --no-audit --no-fund)
  cp portal/package-lock.json "$stamp"
fi

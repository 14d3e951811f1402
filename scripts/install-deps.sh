#!/usr/bin/env bash
# Installs whatever this machine is missing to build, run and test Quorvel:
# Debian packages (through apt, as root or with sudo) and the pinned npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  cmake g++ pkg-config make
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-image-formats-plugins
  libbrotli-dev libgtest-dev
  libcpp-httplib-dev nlohmann-json3-dev libpq-dev libssl-dev
  postgresql-15 postgresql-contrib
  nodejs npm ca-certificates
  chromium xvfb xauth xdotool x11-utils openbox
  fonts-dejavu-core
)

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  # A command that already exists (a hand-installed node or npm, say) counts as present.
  case "$p" in nodejs) command -v node >/dev/null && continue ;; npm) command -v npm >/dev/null && continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The test tools (playwright-core) need Node.js 20 or newer.
node_major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$node_major" -lt 20 ]; then
  echo "install-deps: Node.js 20 or newer is needed, this machine has $(node --version)" >&2
  exit 1
fi

# npm packages, exactly as the lock file pins them; reinstalled only when the lock changed.
stamp=node_modules/.quorvel-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi

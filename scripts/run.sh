#!/usr/bin/env bash
# Installs what is missing, builds on the local profile, and opens the desktop window.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to open the window on; run it in a desktop session (or under xvfb-run)" >&2
  exit 1
fi
bash scripts/install-deps.sh
bash scripts/build.sh local

# The local backend and its PostgreSQL cluster (data kept in the user's data folder), started
# before the window opens and stopped after it closes.
source scripts/services.sh
trap quorvel_services_stop EXIT
quorvel_services_start run
# The web engine's own sandbox cannot run as root; as root the engine has to go without it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
status=0
build/shell/quorvel || status=$?
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds on the local profile, and opens the desktop window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh local

# The local backend and its PostgreSQL cluster (data kept in the user's data folder), started
# before the window opens and stopped after it closes.
source scripts/services.sh
trap quorvel_services_stop EXIT
quorvel_services_start run
status=0
build/shell/quorvel || status=$?
exit "$status"

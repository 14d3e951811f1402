#!/usr/bin/env bash
# Installs what is missing, builds on the local profile, and opens the desktop window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh local
exec build/shell/quorvel

#!/usr/bin/env bash
# Configures and builds everything into build/ (page set, shell, local backend, tests).
# Usage: scripts/build.sh [profile]   (profile: local, the default, or production.example)
set -euo pipefail
cd "$(dirname "$0")/.."
profile="${1:-${QUORVEL_PROFILE:-local}}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_PROFILE="$profile" >/dev/null
cmake --build build -j"$(nproc)"

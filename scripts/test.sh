#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ units through CTest,
# then the node test suites (page logic, pages in Chromium, the desktop shell, the backend).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh local

echo "== C++ tests"
(cd build && ctest --output-on-failure)

echo "== services"
# A private PostgreSQL cluster in a temporary folder and the local backend on it, for the node
# tests (scripts/services.sh exports where they are); both stop when this script ends.
source scripts/services.sh
trap quorvel_services_stop EXIT
quorvel_services_start test

echo "== node tests"
node --test --test-concurrency=1 $(find tests -name "*.test.mjs" | sort)

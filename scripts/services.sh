#!/usr/bin/env bash
# The local services: a private PostgreSQL cluster and the local backend (quorvel-backend) on
# http://127.0.0.1:54321, which also serves build/web at / and build/vendor at /vendor/.
#
#   bash scripts/services.sh run|test              start both, wait until Ctrl-C, stop both
#   bash scripts/services.sh run|test -- CMD ARGS  start both, run CMD, stop both, exit as CMD did
#   source scripts/services.sh; quorvel_services_start run|test; trap quorvel_services_stop EXIT
#
# Mode "test" keeps everything (cluster, settings, JWT secret, mailbox, logs) in a fresh
# temporary folder that is removed at the end. Mode "run" keeps them in the user's data folder,
# ${XDG_DATA_HOME:-$HOME/.local/share}/quorvel, so accounts and rows survive restarts.
#
# PostgreSQL refuses to run as root. Started as root, the cluster is therefore owned and run
# by the `postgres` system user; as that user cannot enter /root, root's cluster lives in
# /var/lib/quorvel/postgres instead of the data folder (the rest stays in the data folder).
# The cluster listens on no TCP port, only on a Unix socket in a folder that only its owner
# (and root) may enter, which is why it can trust the connections it gets there.
#
# After a start, these variables describe the services (the node tests read them):
#   QUORVEL_BACKEND_URL, QUORVEL_BACKEND_BIN, QUORVEL_BACKEND_SETTINGS, QUORVEL_BACKEND_PID,
#   QUORVEL_BACKEND_LOG, QUORVEL_PG_URL, QUORVEL_MAILBOX, QUORVEL_JWT_SECRET_FILE, QUORVEL_ANON_KEY

QUORVEL_PG_BIN="${QUORVEL_PG_BIN:-/usr/lib/postgresql/15/bin}"
QUORVEL_PG_PORT=54322
QUORVEL_BACKEND_PORT="${QUORVEL_BACKEND_PORT:-54321}"

# Runs a PostgreSQL tool as the cluster's owner, from / (the postgres user may not be allowed
# into the current folder).
_quorvel_as_pg() {
  if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}

_quorvel_fail() {
  echo "quorvel services: $*" >&2
  return 1
}

quorvel_services_start() {
  local mode="${1:-}" repo app pgdir sock data log settings
  repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  case "$mode" in run|test) ;; *) _quorvel_fail "mode must be run or test, not \"$mode\""; return 1 ;; esac
  case "$QUORVEL_BACKEND_PORT" in
    ''|*[!0-9]*) _quorvel_fail "QUORVEL_BACKEND_PORT must be a port number, not \"$QUORVEL_BACKEND_PORT\""; return 1 ;;
  esac
  if [ "${#QUORVEL_BACKEND_PORT}" -gt 5 ] || [ "$QUORVEL_BACKEND_PORT" -lt 1 ] || [ "$QUORVEL_BACKEND_PORT" -gt 65535 ]; then
    _quorvel_fail "QUORVEL_BACKEND_PORT must lie between 1 and 65535, not $QUORVEL_BACKEND_PORT"; return 1
  fi

  local bin="$repo/build/local-backend/quorvel-backend"
  [ -x "$bin" ] || { _quorvel_fail "$bin is missing; build first (bash scripts/build.sh)"; return 1; }
  [ -x "$QUORVEL_PG_BIN/initdb" ] || { _quorvel_fail "PostgreSQL 15 is not installed ($QUORVEL_PG_BIN); run bash scripts/install-deps.sh"; return 1; }
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    _quorvel_fail "running as root needs the postgres system user (it comes with the postgresql-15 package)"; return 1
  fi

  if [ "$mode" = test ]; then
    app="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-test.XXXXXX")"
    chmod 711 "$app"
    pgdir="$app/postgres"
  else
    app="${XDG_DATA_HOME:-$HOME/.local/share}/quorvel"
    if [ "$(id -u)" -eq 0 ]; then pgdir=/var/lib/quorvel/postgres; else pgdir="$app/postgres"; fi
  fi
  if ! { mkdir -p "$app" "$pgdir/socket" && (umask 077 && mkdir -p "$app/mailbox") && chmod 700 "$pgdir" "$pgdir/socket"; } 2>/dev/null; then
    _quorvel_fail "cannot create the data folders $app and $pgdir (check that they are writable)"; return 1
  fi
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres:postgres "$pgdir"; fi
  data="$pgdir/data"
  sock="$pgdir/socket"
  QUORVEL_SERVICES_MODE="$mode"
  QUORVEL_SERVICES_DIR="$app"
  QUORVEL_PG_DATA="$data"
  QUORVEL_PG_STARTED=0

  if [ ! -s "$data/PG_VERSION" ]; then
    (umask 077 && _quorvel_as_pg "$QUORVEL_PG_BIN/initdb" -D "$data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$pgdir/initdb.log" 2>&1) ||
      { _quorvel_fail "initdb failed; see $pgdir/initdb.log"; return 1; }
    {
      echo "listen_addresses = ''"
      echo "unix_socket_directories = '$sock'"
      echo "unix_socket_permissions = 0700"
      echo "port = $QUORVEL_PG_PORT"
      if [ "$mode" = test ]; then echo "fsync = off"; echo "synchronous_commit = off"; echo "full_page_writes = off"; fi
    } | _quorvel_as_pg tee -a "$data/postgresql.conf" >/dev/null
  fi
  if ! _quorvel_as_pg "$QUORVEL_PG_BIN/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    _quorvel_as_pg "$QUORVEL_PG_BIN/pg_ctl" -D "$data" -l "$pgdir/postgres.log" -w -t 60 start >/dev/null 2>&1 ||
      { _quorvel_fail "PostgreSQL did not start; see $pgdir/postgres.log"; tail -n 3 "$pgdir/postgres.log" >&2; return 1; }
    QUORVEL_PG_STARTED=1
  fi
  local psql=("$QUORVEL_PG_BIN/psql" -X -q -h "$sock" -p "$QUORVEL_PG_PORT" -U postgres)
  if [ -z "$("${psql[@]}" -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = 'quorvel'")" ]; then
    "${psql[@]}" -d postgres -c "CREATE DATABASE quorvel" >/dev/null || { _quorvel_fail "cannot create the database quorvel"; return 1; }
  fi

  # The JWT secret: random, made once per data folder, readable by its owner only.
  local secret="$app/jwt-secret"
  if [ ! -s "$secret" ]; then
    (umask 077 && head -c 48 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$secret")
  fi

  settings="$app/backend-settings.json"
  log="$app/backend.log"
  local webroot="" vendorroot=""
  [ -d "$repo/build/web" ] && webroot="$repo/build/web"
  [ -d "$repo/build/vendor" ] && vendorroot="$repo/build/vendor"
  (umask 077 && node -e '
    const [file, port, database, secret, profile, mailbox, migrations, webRoot, vendorRoot] = process.argv.slice(1);
    const start = new URL(JSON.parse(require("fs").readFileSync(profile, "utf8")).startUrl);
    const settings = {
      port: Number(port), database, jwtSecretFile: secret, profile, mailbox, migrations,
      siteUrl: `http://127.0.0.1:${port}/login.html`,
      redirectUrls: [`http://127.0.0.1:${port}/`, `http://localhost:${port}/`, `${start.protocol}//${start.host}/`],
    };
    if (webRoot) settings.webRoot = webRoot;
    if (vendorRoot) settings.vendorRoot = vendorRoot;
    require("fs").writeFileSync(file, JSON.stringify(settings, null, 2) + "\n");
  ' "$settings" "$QUORVEL_BACKEND_PORT" "host=$sock port=$QUORVEL_PG_PORT user=postgres dbname=quorvel" "$secret" \
    "$repo/profiles/local.json" "$app/mailbox" "$repo/supabase/migrations" "$webroot" "$vendorroot") ||
    { _quorvel_fail "cannot write $settings"; return 1; }

  # The log is kept across runs (mode run): only what this start adds to it counts. It names
  # e-mail addresses, so it and whatever else the backend writes are private to the user
  # (chmod for a log an earlier start left readable).
  local logstart=0
  [ -f "$log" ] && logstart="$(stat -c %s "$log")" && chmod 600 "$log"
  (umask 077 && exec "$bin" serve --settings "$settings" >>"$log" 2>&1) &
  QUORVEL_BACKEND_PID=$!
  local waited=0
  until tail -c "+$((logstart + 1))" "$log" 2>/dev/null | grep -q "listening on"; do
    if ! kill -0 "$QUORVEL_BACKEND_PID" 2>/dev/null; then
      _quorvel_fail "the local backend did not start: $(tail -c "+$((logstart + 1))" "$log" | grep '^quorvel-backend:' | tail -n 1)"
      QUORVEL_BACKEND_PID=""
      quorvel_services_stop
      return 1
    fi
    waited=$((waited + 1))
    if [ "$waited" -gt 300 ]; then
      _quorvel_fail "the local backend did not answer within 30 s; see $log"
      quorvel_services_stop
      return 1
    fi
    sleep 0.1
  done

  export QUORVEL_BACKEND_URL="http://127.0.0.1:$QUORVEL_BACKEND_PORT"
  export QUORVEL_BACKEND_BIN="$bin"
  export QUORVEL_BACKEND_SETTINGS="$settings"
  export QUORVEL_BACKEND_PID
  export QUORVEL_BACKEND_LOG="$log"
  export QUORVEL_PG_URL="postgresql:///quorvel?host=$sock&port=$QUORVEL_PG_PORT&user=postgres"
  export QUORVEL_MAILBOX="$app/mailbox"
  export QUORVEL_JWT_SECRET_FILE="$secret"
  QUORVEL_ANON_KEY="$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).supabaseAnonKey' "$repo/profiles/local.json")"
  export QUORVEL_ANON_KEY
  echo "Local backend on $QUORVEL_BACKEND_URL (PostgreSQL cluster $pgdir, log $log, mailbox $QUORVEL_MAILBOX)"
}

quorvel_services_stop() {
  if [ -n "${QUORVEL_BACKEND_PID:-}" ]; then
    kill "$QUORVEL_BACKEND_PID" 2>/dev/null || true
    local i
    for i in $(seq 50); do kill -0 "$QUORVEL_BACKEND_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$QUORVEL_BACKEND_PID" 2>/dev/null || true
    wait "$QUORVEL_BACKEND_PID" 2>/dev/null || true
    QUORVEL_BACKEND_PID=""
  fi
  if [ "${QUORVEL_PG_STARTED:-0}" = 1 ]; then
    _quorvel_as_pg "$QUORVEL_PG_BIN/pg_ctl" -D "$QUORVEL_PG_DATA" -m fast -w stop >/dev/null 2>&1 || true
    QUORVEL_PG_STARTED=0
  fi
  if [ "${QUORVEL_SERVICES_MODE:-}" = test ] && [ -n "${QUORVEL_SERVICES_DIR:-}" ]; then
    rm -rf "$QUORVEL_SERVICES_DIR"
    QUORVEL_SERVICES_DIR=""
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  mode="${1:-}"
  shift || true
  quorvel_services_start "$mode" || exit 1
  trap quorvel_services_stop EXIT
  trap 'exit 130' INT TERM
  if [ "${1:-}" = "--" ]; then
    shift
    status=0
    "$@" || status=$?
    exit "$status"
  fi
  echo "Press Ctrl-C to stop."
  wait "$QUORVEL_BACKEND_PID" || true
fi

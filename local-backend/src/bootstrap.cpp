/*
 * Prepares the database the backend serves and brings it up to date with the migration folder.
 * bootstrapPlatform runs first and creates the schemas, roles, auth tables, claim functions,
 * grants and migration record. Each of its statements is written to be rerun without harm.
 * applyMigrations then lists the NNN_name.sql files in version order and runs each unrecorded one
 * in its own transaction together with its record row. Both take the same transaction-scoped
 * advisory lock, so concurrent starts wait for each other, and every PgError is rethrown as a
 * runtime_error naming the failed step.
 */
#include "bootstrap.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "whole_file.h"

namespace qb {
namespace {

// One fixed key for the advisory lock that serialises bootstrap and migrations.
constexpr const char* kLockSql = "SELECT pg_advisory_xact_lock(5432154321)";

// The platform objects a hosted project has before any migration of ours runs. Every
// statement is idempotent.
constexpr const char* kPlatformSql = R"SQL(
CREATE SCHEMA IF NOT EXISTS extensions;
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA extensions;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN
    CREATE ROLE anon NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN
    CREATE ROLE authenticated NOLOGIN NOINHERIT;
  END IF;
  -- The backend's own login switches to these roles for every data request.
  EXECUTE format('GRANT anon, authenticated TO %I', current_user);
END
$$;

CREATE SCHEMA IF NOT EXISTS auth;

CREATE TABLE IF NOT EXISTS auth.users (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  aud text NOT NULL DEFAULT 'authenticated',
  role text NOT NULL DEFAULT 'authenticated',
  email text NOT NULL,
  encrypted_password text NOT NULL,
  email_confirmed_at timestamptz,
  confirmation_token_hash text,
  confirmation_sent_at timestamptz,
  recovery_token_hash text,
  recovery_sent_at timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb NOT NULL DEFAULT '{"provider": "email", "providers": ["email"]}',
  raw_user_meta_data jsonb NOT NULL DEFAULT '{}',
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS users_email_key ON auth.users (lower(email));

CREATE TABLE IF NOT EXISTS auth.sessions (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS sessions_user_id_idx ON auth.sessions (user_id);

-- Refresh tokens are kept only as SHA-256 hashes; a used token is revoked, not deleted,
-- so that its reuse can be recognised.
CREATE TABLE IF NOT EXISTS auth.refresh_tokens (
  id bigserial PRIMARY KEY,
  token_hash text NOT NULL UNIQUE,
  session_id uuid NOT NULL REFERENCES auth.sessions (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  revoked_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS refresh_tokens_session_id_idx ON auth.refresh_tokens (session_id);

-- The caller's identity from the claims the API sets for each request.
CREATE OR REPLACE FUNCTION auth.uid() RETURNS uuid LANGUAGE sql STABLE AS $$
  SELECT coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  )::uuid
$$;
CREATE OR REPLACE FUNCTION auth.role() RETURNS text LANGUAGE sql STABLE AS $$
  SELECT coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
  )::text
$$;
CREATE OR REPLACE FUNCTION auth.jwt() RETURNS jsonb LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

GRANT USAGE ON SCHEMA auth TO anon, authenticated;
GRANT EXECUTE ON FUNCTION auth.uid(), auth.role(), auth.jwt() TO anon, authenticated;
GRANT USAGE ON SCHEMA extensions TO anon, authenticated;
GRANT USAGE ON SCHEMA public TO anon, authenticated;

-- As in a hosted project, tables the migrations create are reachable by the API roles, and
-- row-level security decides which rows.
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON TABLES TO anon, authenticated;
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON SEQUENCES TO anon, authenticated;
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT EXECUTE ON FUNCTIONS TO anon, authenticated;

-- The record of applied migrations, where the hosted tooling keeps it.
CREATE SCHEMA IF NOT EXISTS supabase_migrations;
CREATE TABLE IF NOT EXISTS supabase_migrations.schema_migrations (
  version text PRIMARY KEY,
  name text,
  statements text[],
  applied_at timestamptz NOT NULL DEFAULT now()
);
)SQL";

// Appends the server's detail text in parentheses when there is one.
std::string describe(const PgError& error) {
  std::string text = error.message;
  if (!error.detail.empty()) text += " (" + error.detail + ")";
  return text;
}

}  // namespace

// Returns the folder's .sql files sorted by version, split into version, name and path. Other
// files and subfolders are skipped, a .sql file with another name shape stops the start, and so
// does a repeated version. For example, "001_init.sql" gives version "001" and name "init".
std::vector<MigrationFile> listMigrations(const std::string& folder) {
  static const std::regex pattern(R"(^([0-9]+)_([A-Za-z0-9_.-]+)\.sql$)");
  std::vector<MigrationFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string fileName = entry.path().filename().string();
    if (entry.path().extension() != ".sql") continue;
    std::smatch match;
    if (!std::regex_match(fileName, match, pattern))
      throw std::runtime_error("migration file " + fileName + " is not named <timestamp>_<name>.sql");
    files.push_back({match[1], match[2], entry.path().string()});
  }
  // Versions are compared as text, so equal-length timestamps sort in time order, but "9" sorts
  // after "10".
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.version < b.version; });
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (files[i].version == files[i - 1].version)
      throw std::runtime_error("two migrations share the version " + files[i].version);
  }
  return files;
}

void bootstrapPlatform(PgConnection& conn) {
  try {
    // The lock is taken first in the same transaction, so a second process waits here until the
    // first commits its script.
    inTransaction(conn, [&] {
      conn.exec(kLockSql);
      conn.execScript(kPlatformSql);
    });
  } catch (const PgError& error) {
    throw std::runtime_error("cannot prepare the database: " + describe(error));
  }
}

std::vector<std::string> applyMigrations(PgConnection& conn, const std::string& folder) {
  std::vector<std::string> applied;
  // Each migration commits separately, so when one fails the earlier ones stay applied and the
  // next start resumes from the failed one.
  for (const auto& migration : listMigrations(folder)) {
    auto script = readWholeFile(migration.path);
    // A file that cannot be read stops the run before its transaction begins.
    if (!script) throw std::runtime_error("cannot read migration " + migration.path);
    const std::string& sql = *script;
    try {
      inTransaction(conn, [&] {
        // The lock comes before the applied check, so two processes cannot both see a version as
        // missing and run it twice.
        conn.exec(kLockSql);
        auto done = conn.exec("SELECT 1 FROM supabase_migrations.schema_migrations WHERE version = $1", {migration.version});
        if (done.rows() > 0) return;
        conn.execScript(sql);
        // The whole script is stored as the one element of the statements array, in the same
        // transaction as the script itself, so a failed script leaves no record.
        conn.exec("INSERT INTO supabase_migrations.schema_migrations (version, name, statements) VALUES ($1, $2, ARRAY[$3])",
                  {migration.version, migration.name, sql});
        applied.push_back(migration.version + "_" + migration.name);
      });
    } catch (const PgError& error) {
      throw std::runtime_error("migration " + migration.version + "_" + migration.name + ".sql failed: " + describe(error));
    }
  }
  return applied;
}

}  // namespace qb

// Start-up of the database: what a hosted project provides before its migrations run (the
// accounts schema, the caller's-id function, the API roles and their grants), then the
// project's migrations in file-name order, each applied once.
#pragma once

#include <string>
#include <vector>

#include "pg.h"

namespace qb {

struct MigrationFile {
  std::string version;  // the leading timestamp of the file name
  std::string name;     // the rest of the name, without ".sql"
  std::string path;
};

// The *.sql files of `folder` named <digits>_<name>.sql, in version order.
// Throws std::runtime_error for a file whose name does not follow that form.
std::vector<MigrationFile> listMigrations(const std::string& folder);

// Creates the platform schema when missing. Safe to run at every start and from several
// processes at once (it holds an advisory lock).
void bootstrapPlatform(PgConnection& conn);

// Applies the migrations not yet recorded; returns the names of those it applied.
// Throws std::runtime_error naming the file that failed.
std::vector<std::string> applyMigrations(PgConnection& conn, const std::string& folder);

}  // namespace qb

// The REST API (/rest/v1/<table>): reads and inserts/upserts on the exposed tables, each run
// in one transaction as the caller's database role with the caller's verified claims, so that
// PostgreSQL's row-level security decides what the caller may see and write.
#pragma once

#include <httplib.h>

#include "jwt.h"
#include "pg.h"
#include "schema_cache.h"
#include "settings.h"

namespace qb {

class RestApi {
 public:
  RestApi(const Settings& settings, PgPool& pool, const SchemaCache& schema, const JwtCodec& jwt)
      : settings_(settings), pool_(pool), schema_(schema), jwt_(jwt) {}

  void handle(const httplib::Request& req, httplib::Response& res, const std::string& table);

 private:
  const Settings& settings_;
  PgPool& pool_;
  const SchemaCache& schema_;
  const JwtCodec& jwt_;
};

}  // namespace qb

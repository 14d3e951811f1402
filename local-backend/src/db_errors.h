// The REST API's answer to a failed statement: the status the hosted REST layer gives for
// each SQLSTATE, and the error body built from PostgreSQL's fields.
#pragma once

#include <string>

#include "pg.h"
#include "rest_error.h"

namespace qb {

// `anonymous`: the request ran as role anon (a permission failure then asks for a login, 401).
int statusForSqlState(const std::string& sqlstate, bool anonymous);

RestError restErrorFromPg(const PgError& error, bool anonymous);

}  // namespace qb

/*
 * Turns a failed statement into the REST API's HTTP status and JSON error body. statusForSqlState
 * tests exact SQLSTATE codes first, then the two-character class, and restErrorFromPg fills the
 * body from PostgreSQL's message, detail and hint.
 */
#include "db_errors.h"

namespace qb {

int statusForSqlState(const std::string& state, bool anonymous) {
  if (state.empty()) return 503;  // the connection itself failed
  auto cls = state.substr(0, 2);
  // Exact codes come before the class tests, so "42501" gives 401 or 403 and "23503" gives 409,
  // rather than the 400 that classes 42 and 23 fall through to.
  if (state == "42501") return anonymous ? 401 : 403;
  if (state == "23503" || state == "23505" || state == "40001") return 409;
  if (state == "25006") return 405;
  if (state == "42P01" || state == "42883") return 404;
  if (state == "P0001") return 400;
  if (cls == "08" || cls == "53" || cls == "57") return 503;
  if (cls == "54") return 413;
  if (cls == "0L" || cls == "0P" || cls == "28") return 403;
  if (cls == "09" || cls == "25" || cls == "2D" || cls == "38" || cls == "39" || cls == "3B" || cls == "40" ||
      cls == "55" || cls == "58" || cls == "F0" || cls == "HV" || cls == "P0" || cls == "XX")
    return 500;
  // Data errors (22), integrity violations (23) and syntax or access rule errors (42).
  return 400;
}

RestError restErrorFromPg(const PgError& error, bool anonymous) {
  int status = statusForSqlState(error.sqlstate, anonymous);
  // With no SQLSTATE the connection failed, so libpq's message goes into details under code
  // PGRST000.
  if (error.sqlstate.empty())
    return RestError(status, "PGRST000", "Database connection error. Retrying the connection.", error.message);
  // An empty detail or hint is sent as JSON null rather than "".
  nlohmann::json details = error.detail.empty() ? nlohmann::json(nullptr) : nlohmann::json(error.detail);
  nlohmann::json hint = error.hint.empty() ? nlohmann::json(nullptr) : nlohmann::json(error.hint);
  return RestError(status, error.sqlstate, error.message, details, hint);
}

}  // namespace qb

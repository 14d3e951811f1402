/*
 * Answers one REST request on one table. It identifies the caller from the bearer token, checks
 * the method, the profile header and the table, and parses the query string (reads) or the body
 * (writes) into a query. It then runs the generated SQL on a pooled connection inside a
 * transaction, after switching to the caller's role and storing the claims as transaction-local
 * settings. Reads, and writes asking for a representation, yield one row (the JSON array text and
 * its row count), which sendRows turns into the answer. RestError and PgError both end as a JSON
 * error body; other exceptions leave this method.
 */
#include "rest_api.h"

#include "db_errors.h"
#include "http_util.h"
#include "rest_query.h"

namespace qb {
namespace {

// Who is calling: the database role to switch to and the claims PostgreSQL sees.
struct Caller {
  std::string role;  // only ever "anon" or "authenticated"
  nlohmann::json claims;
};

Caller identifyCaller(const httplib::Request& req, const JwtCodec& jwt, const std::string& publishableKey) {
  auto token = bearerToken(req);
  // A missing token, or the publishable key sent as the bearer, means anonymous, with claims
  // holding only the role.
  if (!token || *token == publishableKey) return {"anon", {{"role", "anon"}}};
  if (token->empty()) throw RestError(401, "PGRST301", "Expected 3 parts in JWT; got 1");
  JwtCheck check = jwt.verify(*token, nowSeconds());
  if (check.status == JwtStatus::Expired) throw RestError(401, "PGRST303", "JWT expired");
  if (check.status != JwtStatus::Valid) throw RestError(401, "PGRST301", check.reason);
  auto role = check.claims.find("role");
  // A verified token without a string role claim counts as anon. Any other role is refused, so the
  // later SET LOCAL ROLE only ever picks between the two fixed names.
  std::string roleName = role != check.claims.end() && role->is_string() ? role->get<std::string>() : "anon";
  if (roleName != "anon" && roleName != "authenticated")
    throw RestError(401, "PGRST301", "JWT role \"" + roleName + "\" is not allowed");
  return {roleName, check.claims};
}

// Reads are checked against Accept-Profile and writes against Content-Profile. Without the header,
// the exposed schema is used.
void checkProfile(const httplib::Request& req, bool reading) {
  const char* header = reading ? "Accept-Profile" : "Content-Profile";
  if (!req.has_header(header)) return;
  std::string schema = req.get_header_value(header);
  if (schema != SchemaCache::kSchema)
    throw RestError(406, "PGRST106", "Invalid schema: " + schema, nullptr, "Only the following schemas are exposed: public");
}

bool wantsSingleObject(const httplib::Request& req) {
  return req.get_header_value("Accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

QueryParams queryParams(const httplib::Request& req) {
  QueryParams params;
  for (const auto& [key, value] : req.params) params.emplace_back(key, value);
  return params;
}

// Sends the rows (a JSON array text) as the client asked: the array, or its one object.
void sendRows(const httplib::Request& req, httplib::Response& res, int status, const std::string& rowsJson, long long count,
              long long offset) {
  res.set_header("Content-Range", count > 0 ? std::to_string(offset) + "-" + std::to_string(offset + count - 1) + "/*" : "*/*");
  if (wantsSingleObject(req)) {
    // The throw reaches the catch in handle, which replaces this answer with the 406 error body.
    if (count != 1)
      throw RestError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                      "The result contains " + std::to_string(count) + " rows");
    nlohmann::json rows = nlohmann::json::parse(rowsJson);
    res.status = status;
    res.set_content(rows.at(0).dump(), "application/vnd.pgrst.object+json; charset=utf-8");
    return;
  }
  res.status = status;
  res.set_content(rowsJson, "application/json; charset=utf-8");
}

}  // namespace

void RestApi::handle(const httplib::Request& req, httplib::Response& res, const std::string& tableName) {
  // Starts as true, so it is still true if identification throws. It is passed to restErrorFromPg
  // along with any database error.
  bool anonymous = true;
  try {
    Caller caller = identifyCaller(req, jwt_, settings_.publishableKey);
    anonymous = caller.role == "anon";
    bool reading = req.method == "GET" || req.method == "HEAD";
    // PATCH, PUT and DELETE are routed here by the server but end as 405.
    if (!reading && req.method != "POST")
      throw RestError(405, "PGRST117", "Unsupported HTTP method: " + req.method);
    checkProfile(req, reading);
    auto table = schema_.find(tableName);
    if (!table)
      throw RestError(404, "PGRST205", "Could not find the table '" + std::string(SchemaCache::kSchema) + "." + tableName + "' in the schema cache");

    ReadQuery read;
    WriteQuery write;
    // Only one of read or write is filled, and the reading flag decides which is used below.
    if (reading) read = parseReadQuery(*table, queryParams(req));
    else write = parseWriteQuery(*table, queryParams(req), req.body, parsePrefer(headerValues(req, "Prefer")));

    auto conn = pool_.acquire();
    auto quote = [&](const std::string& name) { return conn->quoteIdentifier(name); };
    // An absent or non-string sub claim becomes an empty string.
    std::string sub = caller.claims.contains("sub") && caller.claims["sub"].is_string() ? caller.claims["sub"].get<std::string>() : "";

    inTransaction(*conn, [&] {
      // The role name is one of two fixed words, never text from the request.
      conn->exec(caller.role == "authenticated" ? "SET LOCAL ROLE authenticated" : "SET LOCAL ROLE anon");
      // With true as the third argument, set_config keeps each setting for this transaction only.
      // All four values go in as parameters.
      conn->exec("SELECT set_config('request.jwt.claims', $1, true), set_config('request.jwt.claim.sub', $2, true), "
                 "set_config('request.jwt.claim.role', $3, true), set_config('request.method', $4, true)",
                 {caller.claims.dump(), sub, caller.role, req.method});
      if (reading) {
        Sql sql = buildSelectSql(*table, read, quote);
        auto result = conn->exec(sql.text, sql.params);
        // Cell (0,0) is the JSON array text and cell (0,1) the row count. The requested offset is
        // used only for Content-Range.
        sendRows(req, res, 200, result.text(0, 0), std::stoll(result.text(0, 1)), read.offset.value_or(0));
        // HEAD keeps the status and headers but sends no body.
        if (req.method == "HEAD") res.body.clear();
        return;
      }
      if (!write.prefer.resolution.empty()) res.set_header("Preference-Applied", "resolution=" + write.prefer.resolution);
      // parseWriteQuery throws when rows exist but no columns do, so an empty list means the body
      // held no rows.
      if (write.columns.empty()) {  // an empty list of rows: nothing to write
        if (write.prefer.returning == "representation") sendRows(req, res, 201, "[]", 0, 0);
        else res.status = 201;
        return;
      }
      Sql sql = buildInsertSql(*table, write, quote);
      auto result = conn->exec(sql.text, sql.params);
      if (write.prefer.returning == "representation") sendRows(req, res, 201, result.text(0, 0), std::stoll(result.text(0, 1)), 0);
      else res.status = 201;
    });
  } catch (const RestError& error) {
    // Every 401 also carries a WWW-Authenticate header that repeats the message.
    if (error.status == 401) res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + error.message + "\"");
    sendJson(res, error.status, error.body());
  } catch (const PgError& error) {
    auto rest = restErrorFromPg(error, anonymous);
    sendJson(res, rest.status, rest.body());
  }
}

}  // namespace qb

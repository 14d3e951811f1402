/*
 * Builds the shared parts of HTTP answers: JSON bodies, CORS preflight answers, the API key check,
 * bearer token parsing and accounts API errors. sendAuthError goes through setAuthApiVersion and
 * sendJson, so each accounts error gets the version header and a JSON body.
 */
#include "http_util.h"

#include <algorithm>

namespace qb {
namespace {

// Sent as Access-Control-Allow-Headers when the preflight's requested list is absent or fails
// isHeaderList.
constexpr const char* kAllowedHeaders =
    "authorization, x-client-info, apikey, content-type, accept, accept-profile, content-profile, prefer, range, "
    "x-supabase-api-version, x-retry-count, traceparent, tracestate, baggage";

// A requested header list is echoed only when it holds nothing but header-name characters.
bool isHeaderList(const std::string& text) {
  // The length cap and the narrow character set keep anything else, such as CR or LF, from being
  // copied into a response header.
  return !text.empty() && text.size() < 2048 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == ',' || c == ' ';
  });
}

}  // namespace

void sendJson(httplib::Response& res, int status, const nlohmann::json& body, const std::string& contentType) {
  res.status = status;
  // The replace handler substitutes invalid UTF-8 in strings instead of letting dump throw.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), contentType.c_str());
}

void answerPreflight(const httplib::Request& req, httplib::Response& res) {
  std::string requested = req.get_header_value("Access-Control-Request-Headers");
  res.set_header("Access-Control-Allow-Headers", isHeaderList(requested) ? requested : std::string(kAllowedHeaders));
  res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
  res.set_header("Access-Control-Max-Age", "86400");
  if (req.get_header_value("Access-Control-Request-Private-Network") == "true")
    res.set_header("Access-Control-Allow-Private-Network", "true");
  res.status = 204;
}

std::vector<std::string> headerValues(const httplib::Request& req, const std::string& name) {
  std::vector<std::string> values;
  auto count = req.get_header_value_count(name.c_str());
  for (std::size_t i = 0; i < count; ++i) values.push_back(req.get_header_value(name.c_str(), i));
  return values;
}

std::optional<std::string> bearerToken(const httplib::Request& req) {
  if (!req.has_header("Authorization")) return std::nullopt;
  std::string value = req.get_header_value("Authorization");
  // A header that is present but too short or of another scheme yields an empty string, not
  // nullopt, so callers can tell a missing header from an unusable one.
  if (value.size() < 7) return std::string();
  std::string scheme = value.substr(0, 7);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "bearer ") return std::string();
  // Extra spaces after the scheme are skipped: "Bearer   abc" gives "abc", and "Bearer   " gives
  // "".
  auto start = value.find_first_not_of(' ', 7);
  return start == std::string::npos ? std::string() : value.substr(start);
}

bool checkApiKey(const httplib::Request& req, httplib::Response& res, const std::string& expected) {
  // A present header wins over the query parameter, so an empty apikey header is reported as
  // missing even when the parameter is set.
  std::string given = req.has_header("apikey") ? req.get_header_value("apikey") : req.get_param_value("apikey");
  if (given.empty()) {
    sendJson(res, 401, {{"message", "No API key found in request"}, {"hint", "No `apikey` request header or url param was found."}});
    return false;
  }
  if (given != expected) {
    sendJson(res, 401, {{"message", "Invalid API key"}, {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
    return false;
  }
  return true;
}

void setAuthApiVersion(httplib::Response& res) {
  if (!res.has_header("X-Supabase-Api-Version")) res.set_header("X-Supabase-Api-Version", "2024-01-01");
}

void sendAuthError(httplib::Response& res, int status, const std::string& code, const std::string& message,
                   const nlohmann::json& extra) {
  nlohmann::json body = {{"code", code}, {"error_code", code}, {"msg", message}};
  // update lets `extra` add fields or override code, error_code and msg.
  body.update(extra);
  setAuthApiVersion(res);
  sendJson(res, status, body);
}

}  // namespace qb

/*
 * Serves the accounts API over HTTP by mapping each endpoint after /auth/v1/ to an Accounts call
 * and returning its answer as JSON. handle wraps route: an AuthError becomes its status, code,
 * message and extra fields, and a PgError becomes 503 or 500 and is logged. route sets the API
 * version header first, checks the method, parses the body and passes fields and query values such
 * as redirect_to, grant_type and scope to Accounts.
 */
#include "auth_api.h"

#include <iostream>

#include "http_util.h"

namespace qb {
namespace {

// An empty body counts as an empty object, so missing fields reach Accounts as empty strings and
// get its validation errors.
nlohmann::json parseBody(const httplib::Request& req) {
  if (req.body.empty()) return nlohmann::json::object();
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded()) throw AuthError(400, "bad_json", "Could not parse request body as JSON");
  if (!body.is_object()) throw AuthError(400, "bad_json", "Request body must be a JSON object");
  return body;
}

// A missing field and a JSON null both give ""; any other non-string value is a 400.
std::string textField(const nlohmann::json& body, const char* name) {
  auto found = body.find(name);
  if (found == body.end() || found->is_null()) return "";
  if (!found->is_string()) throw AuthError(400, "bad_json", std::string("Field ") + name + " must be a string");
  return found->get<std::string>();
}

void requireMethod(const httplib::Request& req, const char* method) {
  if (req.method != method) throw AuthError(405, "method_not_allowed", "Method " + req.method + " is not allowed here");
}

}  // namespace

void AuthApi::handle(const httplib::Request& req, httplib::Response& res, const std::string& endpoint) {
  try {
    route(req, res, endpoint);
  } catch (const AuthError& error) {
    // Only AuthError and PgError are turned into answers here; any other exception leaves handle.
    sendAuthError(res, error.status, error.code, error.what(), error.extra);
  } catch (const PgError& error) {
    std::cerr << "auth: database error: " << error.message << std::endl;
    // A PgError without a SQLSTATE never got a server answer, so it is reported as a connection
    // failure (503); one with a SQLSTATE gives 500.
    if (error.sqlstate.empty()) sendAuthError(res, 503, "unexpected_failure", "Database connection error");
    else sendAuthError(res, 500, "unexpected_failure", "Database error");
  }
}

void AuthApi::route(const httplib::Request& req, httplib::Response& res, const std::string& endpoint) {
  setAuthApiVersion(res);
  if (endpoint == "health") {
    sendJson(res, 200, {{"name", "GoTrue"}, {"version", "quorvel-local"}, {"description", "Quorvel local accounts API"}});
  } else if (endpoint == "settings") {
    sendJson(res, 200, {{"external", {{"email", true}, {"phone", false}}}, {"disable_signup", false},
                        {"mailer_autoconfirm", !settings_.confirmEmail}, {"phone_autoconfirm", false}, {"sms_provider", ""}});
  } else if (endpoint == "signup") {
    requireMethod(req, "POST");
    auto body = parseBody(req);
    // A null phone is allowed, so clients that send phone: null still sign up by email.
    if (body.contains("phone") && !body["phone"].is_null()) throw AuthError(400, "phone_provider_disabled", "Phone signups are disabled");
    auto data = body.contains("data") ? body["data"] : nlohmann::json::object();
    sendJson(res, 200, accounts_.signUp(textField(body, "email"), textField(body, "password"), data, req.get_param_value("redirect_to")));
  } else if (endpoint == "token") {
    requireMethod(req, "POST");
    auto body = parseBody(req);
    // grant_type is read from the query string, not from the JSON body.
    std::string grant = req.get_param_value("grant_type");
    if (grant == "password") sendJson(res, 200, accounts_.signInWithPassword(textField(body, "email"), textField(body, "password")));
    else if (grant == "refresh_token") sendJson(res, 200, accounts_.refresh(textField(body, "refresh_token")));
    else throw AuthError(400, "validation_failed", "unsupported_grant_type");
  } else if (endpoint == "user") {
    requireMethod(req, "GET");
    sendJson(res, 200, accounts_.currentUser(bearerToken(req)));
  } else if (endpoint == "logout") {
    requireMethod(req, "POST");
    // A missing scope means "global"; an empty scope= parameter is passed on and rejected by
    // signOut.
    std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
    accounts_.signOut(bearerToken(req), scope);
    res.status = 204;
  } else if (endpoint == "recover") {
    requireMethod(req, "POST");
    auto body = parseBody(req);
    accounts_.recover(textField(body, "email"), req.get_param_value("redirect_to"));
    sendJson(res, 200, nlohmann::json::object());
  } else if (endpoint == "verify" && req.method == "GET") {
    // The 303 turns the mailed link into a browser redirect, with the session or the error in the
    // fragment.
    res.set_redirect(accounts_.verifyLink(req.get_param_value("type"), req.get_param_value("token"), req.get_param_value("redirect_to")), 303);
  } else {
    throw AuthError(404, "not_found", "No such endpoint: /auth/v1/" + endpoint);
  }
}

}  // namespace qb

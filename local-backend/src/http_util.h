// Shared pieces of the HTTP answers: JSON bodies, CORS, the API key and bearer token headers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace qb {

void sendJson(httplib::Response& res, int status, const nlohmann::json& body,
              const std::string& contentType = "application/json; charset=utf-8");

// Every answer may be read by any origin, the desktop shell's own scheme included (the server's
// default headers say so): the API is protected by tokens, not by cookies. A preflight is
// granted the headers it asks for.
void answerPreflight(const httplib::Request& req, httplib::Response& res);

std::vector<std::string> headerValues(const httplib::Request& req, const std::string& name);
std::optional<std::string> bearerToken(const httplib::Request& req);

// The gateway's check of the publishable key (header `apikey` or query parameter `apikey`).
// Fills a 401 answer and returns false when it is missing or wrong.
bool checkApiKey(const httplib::Request& req, httplib::Response& res, const std::string& expected);

// The accounts API's version header, which tells the client to read an error's `code`. Set
// once per answer, however many steps ask for it.
void setAuthApiVersion(httplib::Response& res);

// An error answer of the accounts API: {code, error_code, msg}, with the API version header.
void sendAuthError(httplib::Response& res, int status, const std::string& code, const std::string& message,
                   const nlohmann::json& extra = nlohmann::json::object());

}  // namespace qb

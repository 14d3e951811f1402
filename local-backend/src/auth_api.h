// The accounts API (/auth/v1/...): the HTTP side of Accounts, with the request and answer
// formats of the hosted service that the client library expects.
#pragma once

#include <httplib.h>

#include "accounts.h"
#include "settings.h"

namespace qb {

class AuthApi {
 public:
  AuthApi(const Settings& settings, Accounts& accounts) : settings_(settings), accounts_(accounts) {}

  // `endpoint` is the path after /auth/v1/.
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& endpoint);

 private:
  void route(const httplib::Request& req, httplib::Response& res, const std::string& endpoint);
  const Settings& settings_;
  Accounts& accounts_;
};

}  // namespace qb

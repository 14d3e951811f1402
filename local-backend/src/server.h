// The HTTP server: the gateway's checks (API key, body limit, CORS), then the accounts API, the
// REST API and the static roots.
#pragma once

#include <memory>

#include <httplib.h>

#include "accounts.h"
#include "auth_api.h"
#include "jwt.h"
#include "mailbox.h"
#include "pg.h"
#include "rest_api.h"
#include "schema_cache.h"
#include "settings.h"
#include "static_files.h"

namespace qb {

class BackendServer {
 public:
  BackendServer(const Settings& settings, PgPool& pool, const SchemaCache& schema);

  bool bind();  // false when the address cannot be taken
  void run();   // serves until stop()
  void stop();

 private:
  void routes();
  bool checkGateway(const httplib::Request& req, httplib::Response& res) const;

  const Settings& settings_;
  JwtCodec jwt_;
  Mailbox mailbox_;
  Accounts accounts_;
  AuthApi authApi_;
  RestApi restApi_;
  StaticRoot webRoot_;
  StaticRoot vendorRoot_;
  httplib::Server http_;
};

}  // namespace qb

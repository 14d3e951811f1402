#include "server.h"

#include <chrono>
#include <iostream>

#include <sys/socket.h>

#include "http_util.h"
#include "rest_error.h"

namespace qb {
namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A refusal before any API sees the request, in the error format of the API the path belongs to.
void sendRefusal(const httplib::Request& req, httplib::Response& res, int status, const char* authCode,
                 const char* restCode, const std::string& message) {
  if (startsWith(req.path, "/auth/")) sendAuthError(res, status, authCode, message);
  else sendJson(res, status, RestError(status, restCode, message).body());
}

void sendTooLarge(const httplib::Request& req, httplib::Response& res, std::size_t limit) {
  sendRefusal(req, res, 413, "request_too_large", "PGRST413",
              "Request body is larger than " + std::to_string(limit) + " bytes");
}

}  // namespace

BackendServer::BackendServer(const Settings& settings, PgPool& pool, const SchemaCache& schema)
    : settings_(settings),
      jwt_(settings.jwtSecret),
      mailbox_(settings.mailbox),
      accounts_(settings, pool, jwt_, mailbox_),
      authApi_(settings, accounts_),
      restApi_(settings, pool, schema, jwt_),
      webRoot_(settings.webRoot),
      vendorRoot_(settings.vendorRoot) {
  routes();
}

bool BackendServer::checkGateway(const httplib::Request& req, httplib::Response& res) const {
  return checkApiKey(req, res, settings_.publishableKey);
}

void BackendServer::routes() {
  http_.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                             {"Access-Control-Expose-Headers", "Content-Range, Content-Location, X-Supabase-Api-Version, Range-Unit"}});
  http_.set_payload_max_length(settings_.maxBodyBytes);

  // Only sockets of our own on the port: the library's default would also set SO_REUSEPORT, and
  // a second server on the same port would then share it silently instead of failing.
  http_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // An answer leaves as separate writes (head, then body); without this the second one can wait
  // for the client's delayed acknowledgement (some 40 ms) on a kept-alive connection.
  http_.set_tcp_nodelay(true);

  // Bodies are refused before they are read when they would be too large. The body limit of
  // the HTTP library holds only for announced lengths, so a body without one (chunked) is
  // refused as well; the clients always announce the length.
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Transfer-Encoding")) {
      res.set_header("Connection", "close");
      sendRefusal(req, res, 411, "validation_failed", "PGRST411", "A request body needs a Content-Length");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Content-Length") && req.get_header_value<std::uint64_t>("Content-Length") > settings_.maxBodyBytes) {
      res.set_header("Connection", "close");
      sendTooLarge(req, res, settings_.maxBodyBytes);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http_.Options(".*", [](const httplib::Request& req, httplib::Response& res) { answerPreflight(req, res); });

  auto auth = [this](const httplib::Request& req, httplib::Response& res) {
    // A mail link is opened by a browser, which has no key to send.
    bool mailLink = req.method == "GET" && req.matches[1] == "verify";
    if (!mailLink && !checkGateway(req, res)) return;
    authApi_.handle(req, res, req.matches[1]);
  };
  http_.Get(R"(/auth/v1/([a-z_]+))", auth);
  http_.Post(R"(/auth/v1/([a-z_]+))", auth);
  http_.Put(R"(/auth/v1/([a-z_]+))", auth);

  auto rest = [this](const httplib::Request& req, httplib::Response& res) {
    if (!checkGateway(req, res)) return;
    restApi_.handle(req, res, req.matches[1]);
  };
  const char* restPath = R"(/rest/v1/([^/]+))";
  http_.Get(restPath, rest);
  http_.Post(restPath, rest);
  http_.Patch(restPath, rest);
  http_.Put(restPath, rest);
  http_.Delete(restPath, rest);

  http_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    bool served = startsWith(req.path, "/vendor/") ? vendorRoot_.serve(req.path.substr(8), res)
                  : startsWith(req.path, "/auth/") || startsWith(req.path, "/rest/") ? false
                                                                                        : webRoot_.serve(req.path, res);
    if (!served) sendJson(res, 404, {{"message", "no Route matched with those values"}});
  });

  http_.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) sendTooLarge(req, res, settings_.maxBodyBytes);
    else sendJson(res, res.status, {{"message", res.status == 404 ? "no Route matched with those values" : "Bad request"}});
  });

  http_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
    std::string what = "unknown error";
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::cerr << "error: " << req.method << " " << req.path << ": " << what << std::endl;
    sendJson(res, 500, {{"message", "Internal server error"}});
  });

  // One line per request; the query string is left out, as it may carry a mail link's token.
  http_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::cout << req.method << " " << req.path << " " << res.status << std::endl;
  });
}

bool BackendServer::bind() { return http_.bind_to_port(settings_.host, settings_.port); }

void BackendServer::run() { http_.listen_after_bind(); }

void BackendServer::stop() { http_.stop(); }

}  // namespace qb

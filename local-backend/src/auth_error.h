// An error answer of the accounts API, with the hosted service's status, code and message.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace qb {

struct AuthError : std::runtime_error {
  AuthError(int status, std::string code, const std::string& message, nlohmann::json extra = nlohmann::json::object())
      : std::runtime_error(message), status(status), code(std::move(code)), extra(std::move(extra)) {}
  int status;
  std::string code;
  nlohmann::json extra;  // additional body fields (weak_password)
};

}  // namespace qb

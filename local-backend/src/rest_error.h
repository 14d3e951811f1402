// An error answer of the REST API: status and the {code, details, hint, message} body.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace qb {

struct RestError : std::runtime_error {
  RestError(int status, std::string code, std::string message, nlohmann::json details = nullptr,
            nlohmann::json hint = nullptr)
      : std::runtime_error(message), status(status), code(std::move(code)), message(std::move(message)),
        details(std::move(details)), hint(std::move(hint)) {}

  nlohmann::json body() const {
    return {{"code", code}, {"details", details}, {"hint", hint}, {"message", message}};
  }

  int status;
  std::string code;
  std::string message;
  nlohmann::json details;
  nlohmann::json hint;
};

}  // namespace qb

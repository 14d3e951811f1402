// The backend's settings: built-in defaults for what is not secret, then a JSON settings file,
// then command-line options (--kebab-case-name VALUE), each overriding the one before.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb {

struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Settings {
  std::string host = "127.0.0.1";
  int port = 54321;
  std::string publicUrl;                 // the address clients use; default http://host:port
  std::string database;                  // libpq connection string
  std::string jwtSecret;                 // HS256 key of the access tokens
  int jwtExpiry = 3600;                  // seconds
  std::string publishableKey;            // the `apikey` every API request must carry
  bool confirmEmail = false;             // sign-in only after the address is confirmed
  std::string siteUrl;                   // redirect target when a request names none or a foreign one
  std::vector<std::string> redirectUrls; // address prefixes a mail link may lead to
  std::string mailbox;                   // folder the outgoing mails are written to
  std::string migrations;                // folder of *.sql migrations, applied at start
  std::string webRoot;                   // optional static root served at /
  std::string vendorRoot;                // optional static root served at /vendor/
  std::size_t maxBodyBytes = 8 * 1024 * 1024;
  int minPasswordLength = 6;
  int dbPoolSize = 4;
};

// Merges the sources into one JSON object of settings (file, then options) and checks it.
// `args` are the options after the command word; positional words are returned in `rest`.
nlohmann::json collectSettings(const std::vector<std::string>& args, std::vector<std::string>& rest);

// Builds and validates the settings from the merged object; reads the files it names
// (jwtSecretFile, profile). Throws SettingsError with a message naming the setting.
Settings settingsFromJson(const nlohmann::json& merged, bool needServerParts);

// Whether `address` may be used as a mail link's redirect target.
bool redirectAllowed(const Settings& settings, const std::string& address);

}  // namespace qb

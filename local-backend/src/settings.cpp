#include "settings.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "whole_file.h"

namespace qb {
namespace {

enum class Kind { Text, Integer, Boolean, List };

// Every setting the backend knows, with its kind. Unknown names are refused so that a typing
// mistake in a settings file does not silently fall back to a default.
const std::map<std::string, Kind>& knownSettings() {
  static const std::map<std::string, Kind> known = {
      {"host", Kind::Text},          {"port", Kind::Integer},
      {"publicUrl", Kind::Text},     {"database", Kind::Text},
      {"jwtSecret", Kind::Text},     {"jwtSecretFile", Kind::Text},
      {"jwtExpiry", Kind::Integer},  {"publishableKey", Kind::Text},
      {"profile", Kind::Text},       {"confirmEmail", Kind::Boolean},
      {"siteUrl", Kind::Text},       {"redirectUrls", Kind::List},
      {"mailbox", Kind::Text},       {"migrations", Kind::Text},
      {"webRoot", Kind::Text},       {"vendorRoot", Kind::Text},
      {"maxBodyBytes", Kind::Integer}, {"minPasswordLength", Kind::Integer},
      {"dbPoolSize", Kind::Integer},
  };
  return known;
}

std::string camelFromKebab(const std::string& kebab) {
  std::string out;
  bool upper = false;
  for (char c : kebab) {
    if (c == '-') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return out;
}

std::string readSettingsFile(const std::string& path, const std::string& what) {
  auto text = readWholeFile(path);
  if (!text) throw SettingsError("cannot read " + what + " " + path);
  return *text;
}

std::string trim(std::string text) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  return text;
}

nlohmann::json valueFromOption(const std::string& name, Kind kind, const std::string& text) {
  switch (kind) {
    case Kind::Integer: {
      std::size_t used = 0;
      long long number = 0;
      try {
        number = std::stoll(text, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != text.size()) throw SettingsError("setting " + name + " must be a whole number, not \"" + text + "\"");
      return number;
    }
    case Kind::Boolean:
      if (text == "true" || text == "on" || text == "1") return true;
      if (text == "false" || text == "off" || text == "0") return false;
      throw SettingsError("setting " + name + " must be true or false, not \"" + text + "\"");
    case Kind::List: {
      nlohmann::json list = nlohmann::json::array();
      std::stringstream parts(text);
      std::string part;
      while (std::getline(parts, part, ',')) {
        if (!trim(part).empty()) list.push_back(trim(part));
      }
      return list;
    }
    case Kind::Text:
      break;
  }
  return text;
}

template <typename T>
T take(const nlohmann::json& merged, const std::string& name, T fallback) {
  auto found = merged.find(name);
  if (found == merged.end() || found->is_null()) return fallback;
  try {
    return found->get<T>();
  } catch (const nlohmann::json::exception&) {
    throw SettingsError("setting " + name + " has the wrong type");
  }
}

void requireDirectory(const std::string& path, const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) throw SettingsError("setting " + name + ": no such folder " + path);
}

bool hasScheme(const std::string& address) {
  auto colon = address.find("://");
  return colon != std::string::npos && colon > 0;
}

}  // namespace

nlohmann::json collectSettings(const std::vector<std::string>& args, std::vector<std::string>& rest) {
  nlohmann::json fromFile = nlohmann::json::object();
  nlohmann::json fromOptions = nlohmann::json::object();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      rest.push_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) throw SettingsError("option " + arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--settings") {
      try {
        fromFile = nlohmann::json::parse(readSettingsFile(value, "settings file"));
      } catch (const nlohmann::json::parse_error& error) {
        throw SettingsError("settings file " + value + " is not valid JSON (" + error.what() + ")");
      }
      if (!fromFile.is_object()) throw SettingsError("settings file " + value + " must hold a JSON object");
      continue;
    }
    std::string name = camelFromKebab(arg.substr(2));
    auto known = knownSettings().find(name);
    if (known == knownSettings().end()) throw SettingsError("unknown option " + arg);
    fromOptions[name] = valueFromOption(name, known->second, value);
  }
  for (const auto& [name, value] : fromFile.items()) {
    if (!knownSettings().count(name)) throw SettingsError("unknown setting \"" + name + "\" in the settings file");
  }
  fromFile.update(fromOptions);
  return fromFile;
}

Settings settingsFromJson(const nlohmann::json& merged, bool needServerParts) {
  Settings s;
  s.host = take<std::string>(merged, "host", s.host);
  s.port = take<int>(merged, "port", s.port);
  if (s.port < 1 || s.port > 65535) throw SettingsError("setting port must lie between 1 and 65535");
  s.publicUrl = take<std::string>(merged, "publicUrl", "http://" + s.host + ":" + std::to_string(s.port));
  while (!s.publicUrl.empty() && s.publicUrl.back() == '/') s.publicUrl.pop_back();
  if (!hasScheme(s.publicUrl)) throw SettingsError("setting publicUrl must be an absolute address");

  s.database = take<std::string>(merged, "database", "");
  if (s.database.empty()) throw SettingsError("setting database (a PostgreSQL connection string) is missing");

  if (!needServerParts) return s;

  s.jwtSecret = take<std::string>(merged, "jwtSecret", "");
  std::string secretFile = take<std::string>(merged, "jwtSecretFile", "");
  if (s.jwtSecret.empty() && !secretFile.empty()) s.jwtSecret = trim(readSettingsFile(secretFile, "JWT secret file"));
  if (s.jwtSecret.empty()) throw SettingsError("setting jwtSecret (or jwtSecretFile) is missing");
  if (s.jwtSecret.size() < 32) throw SettingsError("setting jwtSecret must be at least 32 characters long");
  s.jwtExpiry = take<int>(merged, "jwtExpiry", s.jwtExpiry);
  if (s.jwtExpiry < 1) throw SettingsError("setting jwtExpiry must be a positive number of seconds");

  s.publishableKey = take<std::string>(merged, "publishableKey", "");
  std::string profile = take<std::string>(merged, "profile", "");
  if (s.publishableKey.empty() && !profile.empty()) {
    nlohmann::json profileJson;
    try {
      profileJson = nlohmann::json::parse(readSettingsFile(profile, "profile"));
    } catch (const nlohmann::json::parse_error&) {
      throw SettingsError("profile " + profile + " is not valid JSON");
    }
    if (profileJson.is_object() && profileJson.contains("supabaseAnonKey") && profileJson["supabaseAnonKey"].is_string())
      s.publishableKey = profileJson["supabaseAnonKey"].get<std::string>();
    if (s.publishableKey.empty()) throw SettingsError("profile " + profile + " holds no supabaseAnonKey");
  }
  if (s.publishableKey.empty()) throw SettingsError("setting publishableKey (or profile) is missing");

  s.confirmEmail = take<bool>(merged, "confirmEmail", s.confirmEmail);
  s.siteUrl = take<std::string>(merged, "siteUrl", s.publicUrl + "/login.html");
  if (!hasScheme(s.siteUrl)) throw SettingsError("setting siteUrl must be an absolute address");
  s.redirectUrls = take<std::vector<std::string>>(merged, "redirectUrls", {s.publicUrl + "/"});
  for (auto& prefix : s.redirectUrls) {
    if (!hasScheme(prefix)) throw SettingsError("setting redirectUrls holds \"" + prefix + "\", which is not an absolute address");
    // A bare origin would also match "http://host:port.example" otherwise.
    if (prefix.find('/', prefix.find("://") + 3) == std::string::npos) prefix += "/";
  }

  s.mailbox = take<std::string>(merged, "mailbox", "");
  if (s.mailbox.empty()) throw SettingsError("setting mailbox (the folder of outgoing mails) is missing");
  std::error_code error;
  std::filesystem::create_directories(s.mailbox, error);
  requireDirectory(s.mailbox, "mailbox");

  s.migrations = take<std::string>(merged, "migrations", "");
  if (!s.migrations.empty()) requireDirectory(s.migrations, "migrations");
  s.webRoot = take<std::string>(merged, "webRoot", "");
  if (!s.webRoot.empty()) requireDirectory(s.webRoot, "webRoot");
  s.vendorRoot = take<std::string>(merged, "vendorRoot", "");
  if (!s.vendorRoot.empty()) requireDirectory(s.vendorRoot, "vendorRoot");

  long long maxBody = take<long long>(merged, "maxBodyBytes", static_cast<long long>(s.maxBodyBytes));
  if (maxBody < 1024) throw SettingsError("setting maxBodyBytes must be at least 1024");
  s.maxBodyBytes = static_cast<std::size_t>(maxBody);
  s.minPasswordLength = take<int>(merged, "minPasswordLength", s.minPasswordLength);
  if (s.minPasswordLength < 1 || s.minPasswordLength > 72) throw SettingsError("setting minPasswordLength must lie between 1 and 72");
  s.dbPoolSize = take<int>(merged, "dbPoolSize", s.dbPoolSize);
  if (s.dbPoolSize < 1 || s.dbPoolSize > 64) throw SettingsError("setting dbPoolSize must lie between 1 and 64");
  return s;
}

bool redirectAllowed(const Settings& settings, const std::string& address) {
  if (address.empty()) return false;
  if (address == settings.siteUrl) return true;
  for (const auto& prefix : settings.redirectUrls) {
    if (address.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace qb

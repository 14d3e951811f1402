// HS256 JSON Web Tokens: signing the access tokens and checking the ones requests carry.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace qb {

std::string base64UrlEncode(const std::string& bytes);
// False when `text` is not unpadded base64url.
bool base64UrlDecode(const std::string& text, std::string& bytes);

// The current time in the tokens' unit: seconds since the epoch.
std::int64_t nowSeconds();

enum class JwtStatus { Valid, Malformed, UnsupportedAlgorithm, BadSignature, Expired };

struct JwtCheck {
  JwtStatus status = JwtStatus::Malformed;
  nlohmann::json claims;   // the payload, when the token is well formed
  std::string reason;      // what was wrong, for the error answer
};

class JwtCodec {
 public:
  explicit JwtCodec(std::string secret);

  std::string sign(const nlohmann::json& claims) const;
  // Checks form, algorithm, signature and expiry (`exp` at or before `now` is expired).
  JwtCheck verify(const std::string& token, std::int64_t now) const;

 private:
  std::string mac(const std::string& signingInput) const;
  std::string secret_;
};

}  // namespace qb

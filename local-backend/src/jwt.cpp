/*
 * Signs and checks HS256 tokens. sign joins the base64url header and payload with '.', then
 * appends the base64url HMAC-SHA256 of that text under the codec's secret. verify splits a token
 * the same way and checks form, JSON, algorithm, signature, then expiry, returning at the first
 * failure with a status and reason. Claims are set as soon as header and payload parse, so they
 * are present even for a bad signature or an expired token.
 */
#include "jwt.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace qb {

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string base64UrlEncode(const std::string& bytes) {
  // EVP_EncodeBlock writes 4 characters per 3 bytes, rounded up, plus a NUL: 5 bytes need 8 + 1.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  while (!out.empty() && out.back() == '=') out.pop_back();
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

bool base64UrlDecode(const std::string& text, std::string& bytes) {
  // No byte count encodes to a length of 4n+1 characters, so such text is rejected before
  // decoding.
  if (text.size() % 4 == 1) return false;
  std::string standard;
  standard.reserve(text.size() + 3);
  for (char c : text) {
    if (c == '-') standard += '+';
    else if (c == '_') standard += '/';
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) standard += c;
    else return false;
  }
  // Restores standard padding: 6 characters get 2 '=' to make 8.
  std::size_t padding = (4 - standard.size() % 4) % 4;
  standard.append(padding, '=');
  bytes.assign(standard.size() / 4 * 3 + 1, '\0');
  int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(standard.data()), static_cast<int>(standard.size()));
  if (decoded < 0) return false;
  // EVP_DecodeBlock counts padded positions as output bytes, so 8 characters always give 6;
  // subtracting the padding gives the real length, 6 - 2 = 4.
  bytes.resize(static_cast<std::size_t>(decoded) - padding);
  return true;
}

JwtCodec::JwtCodec(std::string secret) : secret_(std::move(secret)) {}

std::string JwtCodec::mac(const std::string& signingInput) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string JwtCodec::sign(const nlohmann::json& claims) const {
  // The header never changes, so it is encoded once.
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signingInput = header + "." + base64UrlEncode(claims.dump());
  return signingInput + "." + base64UrlEncode(mac(signingInput));
}

JwtCheck JwtCodec::verify(const std::string& token, std::int64_t now) const {
  JwtCheck check;
  auto first = token.find('.');
  auto second = first == std::string::npos ? first : token.find('.', first + 1);
  // Exactly two dots are required; the reported part count is dots plus one, so "a.b" reports 2.
  if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
    check.reason = "Expected 3 parts in JWT; got " + std::to_string(std::count(token.begin(), token.end(), '.') + 1);
    return check;
  }
  std::string headerBytes, payloadBytes, signature;
  if (!base64UrlDecode(token.substr(0, first), headerBytes) ||
      !base64UrlDecode(token.substr(first + 1, second - first - 1), payloadBytes) ||
      !base64UrlDecode(token.substr(second + 1), signature)) {
    check.reason = "JWT is not base64url encoded";
    return check;
  }
  nlohmann::json header = nlohmann::json::parse(headerBytes, nullptr, false);
  nlohmann::json payload = nlohmann::json::parse(payloadBytes, nullptr, false);
  if (!header.is_object() || !payload.is_object()) {
    check.reason = "JWT header or payload is not a JSON object";
    return check;
  }
  check.claims = payload;
  auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || *alg != "HS256") {
    check.status = JwtStatus::UnsupportedAlgorithm;
    check.reason = "Wrong or unsupported encoding algorithm";
    return check;
  }
  // The MAC covers the raw text before the second dot, just as sign built it.
  std::string expected = mac(token.substr(0, second));
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  if (expected.size() != signature.size() || CRYPTO_memcmp(expected.data(), signature.data(), expected.size()) != 0) {
    check.status = JwtStatus::BadSignature;
    check.reason = "JWSError JWSInvalidSignature";
    return check;
  }
  // A token without exp passes this step and never expires here.
  auto exp = payload.find("exp");
  if (exp != payload.end()) {
    if (!exp->is_number()) {
      check.status = JwtStatus::Malformed;
      check.reason = "JWT claim exp is not a number";
      return check;
    }
    if (exp->get<double>() <= static_cast<double>(now)) {
      check.status = JwtStatus::Expired;
      check.reason = "JWT expired";
      return check;
    }
  }
  check.status = JwtStatus::Valid;
  return check;
}

}  // namespace qb

#include <gtest/gtest.h>

#include "jwt.h"

namespace {

const std::string kSecret = "a-test-secret-that-is-long-enough-0123456789";
constexpr std::int64_t kNow = 1'700'000'000;

TEST(Jwt, SignedTokenVerifiesWithItsClaims) {
  qb::JwtCodec codec(kSecret);
  nlohmann::json claims = {{"sub", "9a1f0c7e-0000-4000-8000-000000000001"}, {"role", "authenticated"}, {"exp", kNow + 60}};
  auto check = codec.verify(codec.sign(claims), kNow);
  ASSERT_EQ(check.status, qb::JwtStatus::Valid);
  EXPECT_EQ(check.claims, claims);
}

TEST(Jwt, KnownVectorMatchesIndependentImplementation) {
  // Made with Node's crypto.createHmac('sha256', secret) over the same header and payload.
  qb::JwtCodec codec("secret-for-the-known-vector-0123456789");
  EXPECT_EQ(codec.sign({{"sub", "x"}}),
            "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ4In0.eg5kZivQmKUFIjwd3sPF_xr2V_xm9-1M5XZ3T2tYduo");
}

TEST(Jwt, RefusesTamperedForeignExpiredAndMalformedTokens) {
  qb::JwtCodec codec(kSecret);
  std::string good = codec.sign({{"sub", "u"}, {"exp", kNow + 60}});
  std::string foreign = qb::JwtCodec("another-secret-of-sufficient-length-000000").sign({{"sub", "u"}, {"exp", kNow + 60}});
  auto payloadStart = good.find('.') + 1;
  std::string tampered = good.substr(0, payloadStart) + qb::base64UrlEncode(R"({"sub":"v","exp":1800000000})") +
                         good.substr(good.rfind('.'));
  std::string noneAlg = qb::base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + qb::base64UrlEncode(R"({"sub":"u"})") + ".";

  struct Case {
    std::string token;
    qb::JwtStatus expected;
  } cases[] = {
      {foreign, qb::JwtStatus::BadSignature},
      {tampered, qb::JwtStatus::BadSignature},
      {codec.sign({{"sub", "u"}, {"exp", kNow}}), qb::JwtStatus::Expired},
      {codec.sign({{"sub", "u"}, {"exp", "soon"}}), qb::JwtStatus::Malformed},
      {noneAlg, qb::JwtStatus::UnsupportedAlgorithm},
      {"only.two", qb::JwtStatus::Malformed},
      {"a.b.c.d", qb::JwtStatus::Malformed},
      {"***.***.***", qb::JwtStatus::Malformed},
      {qb::base64UrlEncode("[1]") + "." + qb::base64UrlEncode("{}") + ".sig", qb::JwtStatus::Malformed},
      {"", qb::JwtStatus::Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(codec.verify(c.token, kNow).status, c.expected) << c.token;
}

TEST(Jwt, Base64UrlRoundTripsEveryLength) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    std::string decoded;
    std::string encoded = qb::base64UrlEncode(bytes);
    EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos);
    ASSERT_TRUE(qb::base64UrlDecode(encoded, decoded));
    EXPECT_EQ(decoded, bytes);
    bytes += static_cast<char>(250 - i * 7);
  }
  std::string out;
  EXPECT_FALSE(qb::base64UrlDecode("ab+c", out));
  EXPECT_FALSE(qb::base64UrlDecode("abcde", out));
}

}  // namespace

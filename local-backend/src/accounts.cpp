/*
 * Implements the account operations on PostgreSQL: validating input, creating users, checking
 * passwords, rotating refresh tokens, verifying access tokens and handling mailed links. Each
 * public operation takes a connection from the pool, and every step that writes more than one row
 * runs inside inTransaction on that one connection. issueSession is the shared final step for
 * sign-up, sign-in, refresh and link verification: it creates or reuses a session row, stores a
 * new refresh token's hash, reloads the user and signs the claims. Plain tokens exist only in
 * answers and mail links; the database holds their SHA-256 hex, so every lookup hashes the
 * presented token first.
 */
#include "accounts.h"

#include <regex>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace qb {
namespace {

// The column order is a contract: userFromRow reads indices 0 to 9 in this order, and signUp
// appends an eleventh column at index 10. The to_json(...) #>> '{}' form turns each timestamp into
// JSON's ISO text, and a NULL timestamp stays NULL, so optionalText sees it as absent.
constexpr const char* kUserColumns =
    "id::text, email, to_json(email_confirmed_at) #>> '{}', to_json(confirmation_sent_at) #>> '{}', "
    "to_json(recovery_sent_at) #>> '{}', to_json(last_sign_in_at) #>> '{}', raw_app_meta_data::text, "
    "raw_user_meta_data::text, to_json(created_at) #>> '{}', to_json(updated_at) #>> '{}'";

// How long a used refresh token may still be exchanged (two tabs refreshing at once).
constexpr const char* kReuseInterval = "10 seconds";

// Draws 32 random bytes from OpenSSL and returns them base64url-encoded. It throws instead of
// returning a weaker token when RAND_bytes fails.
std::string randomToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no randomness available");
  return base64UrlEncode(std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
}

// For SHA-256 the digest is 32 bytes, which gives 64 lowercase hex characters, high nibble first.
// For example, byte 0xa7 becomes "a7".
std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

nlohmann::json optionalTime(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Reads row 0 only and builds the client's user object with exactly one email identity, whose ids
// all repeat the user id. app_metadata and user_metadata are parsed from the jsonb text, so they
// arrive as objects and not as strings.
nlohmann::json userFromRow(const PgResult& row) {
  std::string id = row.text(0, 0), email = row.text(0, 1);
  auto confirmedAt = row.optionalText(0, 2);
  auto lastSignIn = row.optionalText(0, 5);
  std::string createdAt = row.text(0, 8), updatedAt = row.text(0, 9);
  nlohmann::json identity = {
      {"identity_id", id}, {"id", id}, {"user_id", id},
      {"identity_data", {{"email", email}, {"email_verified", confirmedAt.has_value()}, {"phone_verified", false}, {"sub", id}}},
      {"provider", "email"}, {"last_sign_in_at", optionalTime(lastSignIn)}, {"created_at", createdAt},
      {"updated_at", updatedAt}, {"email", email}};
  nlohmann::json user = {
      {"id", id}, {"aud", "authenticated"}, {"role", "authenticated"}, {"email", email}, {"phone", ""},
      {"app_metadata", nlohmann::json::parse(row.text(0, 6))}, {"user_metadata", nlohmann::json::parse(row.text(0, 7))},
      {"identities", nlohmann::json::array({identity})}, {"created_at", createdAt}, {"updated_at", updatedAt},
      {"is_anonymous", false}};
  // A confirmation time fills both keys, and the optional timestamps below are added only when
  // present, so an unconfirmed user has no confirmation keys at all.
  if (confirmedAt) user["email_confirmed_at"] = user["confirmed_at"] = *confirmedAt;
  if (auto sent = row.optionalText(0, 3)) user["confirmation_sent_at"] = *sent;
  if (auto sent = row.optionalText(0, 4)) user["recovery_sent_at"] = *sent;
  if (lastSignIn) user["last_sign_in_at"] = *lastSignIn;
  return user;
}

// The checks run in order: empty, over 72 bytes (bcrypt reads at most 72), then under the
// configured minimum. Sizes are byte counts, so a multi-byte character counts more than once.
void checkPassword(const std::string& password, int minimum) {
  if (password.empty()) throw AuthError(422, "validation_failed", "Signup requires a valid password");
  if (password.size() > 72) throw AuthError(422, "validation_failed", "Password cannot be longer than 72 characters");
  if (static_cast<int>(password.size()) < minimum)
    throw AuthError(422, "weak_password", "Password should be at least " + std::to_string(minimum) + " characters.",
                    {{"weak_password", {{"reasons", {"length"}}}}});
}

// Keeps letters, digits and - _ . ~, turns a space into +, and writes every other byte as % plus
// two uppercase hex digits. For example, "a b/c" becomes "a+b%2Fc".
std::string formEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string normalizeEmail(const std::string& raw) {
  static const std::regex shape(R"(^[^@\s]+@[^@\s]+\.[^@\s.]+$)");
  auto begin = raw.find_first_not_of(" \t\r\n");
  auto end = raw.find_last_not_of(" \t\r\n");
  // An all-whitespace input has no non-blank character, so it becomes empty and is rejected just
  // below.
  std::string email = begin == std::string::npos ? "" : raw.substr(begin, end - begin + 1);
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  if (email.empty() || email.size() > 255 || !std::regex_match(email, shape))
    throw AuthError(400, "validation_failed", "Unable to validate email address: invalid format");
  return email;
}

// A missing row means the token's subject no longer exists, which is answered as 403
// user_not_found.
nlohmann::json Accounts::loadUser(PgConnection& conn, const std::string& userId) {
  auto row = conn.exec(std::string("SELECT ") + kUserColumns + " FROM auth.users WHERE id = $1", {userId});
  if (row.rows() == 0) throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
  return userFromRow(row);
}

// Must run on the caller's connection inside its transaction, so that the session, the token and
// the user update commit or fail together. A given existingSession is kept and touched; otherwise
// a new session row is inserted.
nlohmann::json Accounts::issueSession(PgConnection& conn, const std::string& userId, const std::string& method,
                                      const std::optional<std::string>& existingSession) {
  std::string sessionId = existingSession ? *existingSession
                                          : conn.exec("INSERT INTO auth.sessions (user_id) VALUES ($1) RETURNING id::text", {userId}).text(0, 0);
  if (existingSession) conn.exec("UPDATE auth.sessions SET updated_at = now() WHERE id = $1", {sessionId});
  // A new refresh token is made on every call, refresh included; only its hash is stored, and the
  // plain value leaves once, in the answer.
  std::string refreshToken = randomToken();
  conn.exec("INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id) VALUES ($1, $2, $3)",
            {sha256Hex(refreshToken), sessionId, userId});
  // last_sign_in_at changes only for new sessions, and it is updated before loadUser so the
  // returned user already carries the new time.
  if (!existingSession) conn.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", {userId});
  nlohmann::json user = loadUser(conn, userId);

  std::int64_t issuedAt = nowSeconds();
  // Worked example: with issuedAt 1000 and jwtExpiry 3600, exp and expires_at are 4600 while
  // expires_in stays 3600.
  std::int64_t expiresAt = issuedAt + settings_.jwtExpiry;
  // amr records how this session's token was obtained ("password", "token_refresh" or "otp"), and
  // session_id lets authenticate check later that the session still exists.
  nlohmann::json claims = {
      {"iss", settings_.publicUrl + "/auth/v1"}, {"sub", userId}, {"aud", "authenticated"}, {"exp", expiresAt},
      {"iat", issuedAt}, {"email", user["email"]}, {"phone", ""}, {"app_metadata", user["app_metadata"]},
      {"user_metadata", user["user_metadata"]}, {"role", "authenticated"}, {"aal", "aal1"},
      {"amr", nlohmann::json::array({{{"method", method}, {"timestamp", issuedAt}}})}, {"session_id", sessionId},
      {"is_anonymous", false}};
  return {{"access_token", jwt_.sign(claims)}, {"token_type", "bearer"}, {"expires_in", settings_.jwtExpiry},
          {"expires_at", expiresAt}, {"refresh_token", refreshToken}, {"user", user}};
}

// Falls back to the configured site address whenever redirectAllowed rejects the requested target,
// an empty one included.
std::string Accounts::safeRedirect(const std::string& requested) const {
  return redirectAllowed(settings_, requested) ? requested : settings_.siteUrl;
}

void Accounts::sendLinkMail(const std::string& kind, const std::string& email, const std::string& token,
                            const std::string& redirect) {
  Mail mail;
  mail.kind = kind;
  mail.to = email;
  mail.redirectTo = redirect;
  // The link carries the plain token, which is the only copy, plus the form-encoded redirect;
  // verifyLink later reads the type back to pick the token column.
  mail.link = settings_.publicUrl + "/auth/v1/verify?token=" + token + "&type=" + kind + "&redirect_to=" + formEncode(redirect);
  // Any kind other than "recovery" gets the confirmation wording.
  if (kind == "recovery") {
    mail.subject = "Reset Your Password";
    mail.text = "Follow this link to reset the password for your user:\n" + mail.link + "\n";
  } else {
    mail.subject = "Confirm Your Signup";
    mail.text = "Follow this link to confirm your user:\n" + mail.link + "\n";
  }
  mailbox_.deliver(mail);
}

nlohmann::json Accounts::signUp(const std::string& rawEmail, const std::string& password, const nlohmann::json& userData,
                                const std::string& redirectTo) {
  // Validation happens before a pooled connection is taken, so malformed requests never reach the
  // database.
  std::string email = normalizeEmail(rawEmail);
  checkPassword(password, settings_.minPasswordLength);
  // Non-object user data, such as an array or a string, is replaced by an empty object before it
  // is stored as jsonb.
  nlohmann::json metadata = userData.is_object() ? userData : nlohmann::json::object();
  auto conn = pool_.acquire();
  return inTransaction(*conn, [&]() -> nlohmann::json {
    // The password is hashed in SQL with bcrypt at cost 10. ON CONFLICT on lower(email) matches
    // the unique index, so an existing address returns zero rows instead of failing the
    // transaction. When $4 is false, the new user counts as confirmed at once.
    auto created = conn->exec(
        std::string("INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at) "
                    "VALUES ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), $3::jsonb, CASE WHEN $4::boolean THEN NULL ELSE now() END) "
                    "ON CONFLICT ((lower(email))) DO NOTHING RETURNING ") + kUserColumns,
        {email, password, metadata.dump(), settings_.confirmEmail ? "true" : "false"});
    // A new confirmation link for the user, by mail; the answer is the user without a session.
    auto mailConfirmation = [&](const std::string& userId) {
      // Each call overwrites confirmation_token_hash, so any earlier link for this user stops
      // matching.
      std::string token = randomToken();
      conn->exec("UPDATE auth.users SET confirmation_token_hash = $2, confirmation_sent_at = now() WHERE id = $1",
                 {userId, sha256Hex(token)});
      sendLinkMail("signup", email, token, safeRedirect(redirectTo));
      return loadUser(*conn, userId);
    };
    if (created.rows() == 0) {
      // With confirmation off, a duplicate address is refused outright.
      if (!settings_.confirmEmail) throw AuthError(422, "user_already_exists", "User already registered");
      auto existing = conn->exec(std::string("SELECT ") + kUserColumns + ", email_confirmed_at IS NULL FROM auth.users WHERE lower(email) = $1", {email});
      // The appended column 10 is "t" when email_confirmed_at is NULL.
      if (existing.text(0, 10) == "t") return mailConfirmation(existing.text(0, 0));  // not confirmed yet: send it again
      // Confirmed already: an answer that looks like a new sign-up, so the address's owner is not revealed.
      nlohmann::json user = userFromRow(existing);
      // A fresh random id, no identities and no confirmation or sign-in times make the answer look
      // like a brand-new unconfirmed user.
      user["id"] = conn->exec("SELECT gen_random_uuid()::text").text(0, 0);
      user["identities"] = nlohmann::json::array();
      user.erase("email_confirmed_at");
      user.erase("confirmed_at");
      user.erase("last_sign_in_at");
      return user;
    }
    std::string userId = created.text(0, 0);
    // With confirmation off, the insert already set email_confirmed_at, so the answer is a
    // signed-in session.
    if (!settings_.confirmEmail) return issueSession(*conn, userId, "password");
    return mailConfirmation(userId);
  });
}

nlohmann::json Accounts::signInWithPassword(const std::string& rawEmail, const std::string& password) {
  // An empty field is rejected before any format check, so it gets its own message and not
  // invalid_credentials.
  if (rawEmail.empty() || password.empty()) throw AuthError(400, "validation_failed", "missing email or phone");
  std::string email;
  try {
    // A malformed address gets the same answer as a wrong password.
    email = normalizeEmail(rawEmail);
  } catch (const AuthError&) {
    throw AuthError(400, "invalid_credentials", "Invalid login credentials");
  }
  auto conn = pool_.acquire();
  return inTransaction(*conn, [&]() -> nlohmann::json {
    // The password is compared in SQL by re-hashing it with the stored bcrypt salt. Column 2 is
    // "t" only on a match.
    auto found = conn->exec(
        "SELECT id::text, email_confirmed_at IS NOT NULL, encrypted_password = extensions.crypt($2, encrypted_password) "
        "FROM auth.users WHERE lower(email) = $1",
        {email, password});
    // An unknown address and a wrong password raise the same error, so the answer does not reveal
    // whether an account exists.
    if (found.rows() == 0 || found.text(0, 2) != "t") throw AuthError(400, "invalid_credentials", "Invalid login credentials");
    // Confirmation is checked only after the password matched, so only someone who knows the
    // password learns that the address is unconfirmed.
    if (settings_.confirmEmail && found.text(0, 1) != "t") throw AuthError(400, "email_not_confirmed", "Email not confirmed");
    return issueSession(*conn, found.text(0, 0), "password");
  });
}

nlohmann::json Accounts::refresh(const std::string& refreshToken) {
  if (refreshToken.empty()) throw AuthError(400, "validation_failed", "refresh_token required");
  auto conn = pool_.acquire();
  // A reused token ends its whole session; that must be committed even though the answer is an error.
  std::optional<AuthError> refused;
  auto session = inTransaction(*conn, [&]() -> nlohmann::json {
    // FOR UPDATE locks the token row, so two concurrent refreshes of the same token take turns.
    // Column 4 is true only when the token was revoked less than kReuseInterval ago; for a
    // never-revoked token the coalesce gives false.
    auto found = conn->exec(std::string("SELECT id, session_id::text, user_id::text, revoked_at IS NOT NULL, "
                                        "coalesce(now() - revoked_at < interval '") + kReuseInterval + "', false) "
                            "FROM auth.refresh_tokens WHERE token_hash = $1 FOR UPDATE",
                            {sha256Hex(refreshToken)});
    // The token is looked up by its hash, so an unknown token and a deleted session's token give
    // the same not-found error.
    if (found.rows() == 0) throw AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    bool revoked = found.text(0, 3) == "t", withinReuse = found.text(0, 4) == "t";
    // Example: a token revoked 4 seconds ago yields new tokens for the same session, while one
    // revoked 30 seconds ago deletes the whole session. The session's refresh tokens cascade with
    // it, so every token in that chain stops working.
    if (revoked && !withinReuse) {
      conn->exec("DELETE FROM auth.sessions WHERE id = $1", {found.text(0, 1)});
      refused = AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
      return nullptr;
    }
    // A token reused within the window keeps its first revocation time, so reuse never extends the
    // window.
    if (!revoked) conn->exec("UPDATE auth.refresh_tokens SET revoked_at = now() WHERE id = $1", {found.text(0, 0)});
    return issueSession(*conn, found.text(0, 2), "token_refresh", found.text(0, 1));
  });
  // The stored error is thrown only after inTransaction has returned, so the session deletion is
  // not undone.
  if (refused) throw *refused;
  return session;
}

Accounts::Identity Accounts::authenticate(PgConnection& conn, const std::optional<std::string>& accessToken) {
  // The checks run in order: token present, signature and expiry, subject shape, then the session.
  // Expiry gets its own message.
  if (!accessToken || accessToken->empty()) throw AuthError(401, "no_authorization", "This endpoint requires a valid Bearer token");
  JwtCheck check = jwt_.verify(*accessToken, nowSeconds());
  if (check.status == JwtStatus::Expired)
    throw AuthError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
  if (check.status != JwtStatus::Valid)
    throw AuthError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + check.reason);
  // sub must be a UUID string, because it is later bound as a user id in queries on uuid columns.
  static const std::regex uuid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  auto sub = check.claims.find("sub");
  if (sub == check.claims.end() || !sub->is_string() || !std::regex_match(sub->get<std::string>(), uuid))
    throw AuthError(403, "bad_jwt", "invalid claim: missing sub claim");
  Identity identity{sub->get<std::string>(), ""};
  auto session = check.claims.find("session_id");
  // A token without a string session_id is accepted with an empty sessionId. One that has it must
  // name an existing session of the same user, so tokens of signed-out sessions are refused even
  // before they expire.
  if (session != check.claims.end() && session->is_string()) {
    identity.sessionId = session->get<std::string>();
    if (!std::regex_match(identity.sessionId, uuid) ||
        conn.exec("SELECT 1 FROM auth.sessions WHERE id = $1 AND user_id = $2", {identity.sessionId, identity.userId}).rows() == 0)
      throw AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  }
  return identity;
}

nlohmann::json Accounts::currentUser(const std::optional<std::string>& accessToken) {
  auto conn = pool_.acquire();
  // authenticate and loadUser share one pooled connection; no transaction is opened because both
  // only read.
  Identity identity = authenticate(*conn, accessToken);
  return loadUser(*conn, identity.userId);
}

void Accounts::signOut(const std::optional<std::string>& accessToken, const std::string& scope) {
  // The scope is validated before the token, so a bad scope is reported even without
  // authorization.
  if (scope != "global" && scope != "local" && scope != "others")
    throw AuthError(400, "validation_failed", "Unsupported logout scope \"" + scope + "\"");
  auto conn = pool_.acquire();
  Identity identity = authenticate(*conn, accessToken);
  // "global" deletes every session of the user, "local" only the token's own session, and "others"
  // all but it. When sessionId is empty, NULL is bound: "local" then deletes nothing, and "others"
  // deletes every session, since IS DISTINCT FROM NULL is true for each id.
  if (scope == "global") conn->exec("DELETE FROM auth.sessions WHERE user_id = $1", {identity.userId});
  else if (scope == "local") conn->exec("DELETE FROM auth.sessions WHERE id = $1", {identity.sessionId.empty() ? std::nullopt : PgParam(identity.sessionId)});
  else conn->exec("DELETE FROM auth.sessions WHERE user_id = $1 AND id IS DISTINCT FROM $2::uuid",
                  {identity.userId, identity.sessionId.empty() ? std::nullopt : PgParam(identity.sessionId)});
}

void Accounts::recover(const std::string& rawEmail, const std::string& redirectTo) {
  // An empty address and a malformed address are still errors, unlike an unknown one.
  if (rawEmail.empty()) throw AuthError(422, "validation_failed", "Password recovery requires an email");
  std::string email = normalizeEmail(rawEmail);
  std::string token = randomToken();
  auto conn = pool_.acquire();
  // An unknown address updates zero rows and sends no mail, so the caller cannot tell the two
  // cases apart. A new request replaces the previous recovery hash.
  auto updated = conn->exec("UPDATE auth.users SET recovery_token_hash = $2, recovery_sent_at = now() WHERE lower(email) = $1 RETURNING id",
                            {email, sha256Hex(token)});
  if (updated.rows() > 0) sendLinkMail("recovery", email, token, safeRedirect(redirectTo));
}

std::string Accounts::verifyLink(const std::string& type, const std::string& token, const std::string& redirectTo) {
  std::string redirect = safeRedirect(redirectTo);
  // The type can only become one of two fixed column prefixes, so the SQL below is built only from
  // literals.
  const char* column = type == "recovery" ? "recovery" : type == "signup" ? "confirmation" : nullptr;
  // Every failure redirects with the same otp_expired fragment, whatever the actual reason.
  auto failure = [&] {
    return redirect + "#error=access_denied&error_code=otp_expired&error_description=" + formEncode("Email link is invalid or has expired");
  };
  if (!column || token.empty()) return failure();
  auto conn = pool_.acquire();
  nlohmann::json session = inTransaction(*conn, [&]() -> nlohmann::json {
    // Clearing the hash makes each link single-use, and links older than an hour no longer match.
    // Using a recovery link also confirms the address.
    std::string sql = std::string("UPDATE auth.users SET ") + column + "_token_hash = NULL, email_confirmed_at = coalesce(email_confirmed_at, now()), "
                      "updated_at = now() WHERE " + column + "_token_hash = $1 AND " + column + "_sent_at > now() - interval '1 hour' RETURNING id::text";
    auto used = conn->exec(sql, {sha256Hex(token)});
    if (used.rows() == 0) return nullptr;
    return issueSession(*conn, used.text(0, 0), "otp");
  });
  if (session.is_null()) return failure();
  // The tokens travel in the URL fragment, which is not sent to the server at the redirect target.
  return redirect + "#access_token=" + session["access_token"].get<std::string>() + "&expires_at=" +
         std::to_string(session["expires_at"].get<std::int64_t>()) + "&expires_in=" + std::to_string(settings_.jwtExpiry) +
         "&refresh_token=" + session["refresh_token"].get<std::string>() + "&token_type=bearer&type=" + type;
}

bool confirmAddress(PgConnection& conn, const std::string& rawEmail) {
  // Unlike verifyLink, this confirms without any token or session and also clears any pending
  // confirmation link.
  std::string email = normalizeEmail(rawEmail);
  auto updated = conn.exec("UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
                           "confirmation_token_hash = NULL, updated_at = now() WHERE lower(email) = $1 RETURNING id",
                           {email});
  return updated.rows() > 0;
}

}  // namespace qb

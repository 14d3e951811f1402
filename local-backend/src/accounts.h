// The accounts: sign-up, password sign-in, refresh-token rotation, the current user, sign-out,
// password-reset and confirmation mails and their links, all kept in the auth schema.
// Passwords are bcrypt hashes made by pgcrypto; refresh and mail tokens are random and stored
// only as SHA-256 hashes.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth_error.h"
#include "jwt.h"
#include "mailbox.h"
#include "pg.h"
#include "settings.h"

namespace qb {

// Lower-cased and trimmed; throws AuthError (400 validation_failed) when it is no address.
std::string normalizeEmail(const std::string& email);

class Accounts {
 public:
  Accounts(const Settings& settings, PgPool& pool, const JwtCodec& jwt, Mailbox& mailbox)
      : settings_(settings), pool_(pool), jwt_(jwt), mailbox_(mailbox) {}

  // A session answer, or (confirmation on) the new user without a session.
  nlohmann::json signUp(const std::string& email, const std::string& password, const nlohmann::json& userData,
                        const std::string& redirectTo);
  nlohmann::json signInWithPassword(const std::string& email, const std::string& password);
  nlohmann::json refresh(const std::string& refreshToken);
  nlohmann::json currentUser(const std::optional<std::string>& accessToken);
  void signOut(const std::optional<std::string>& accessToken, const std::string& scope);
  // Sends the reset mail when the address has an account; the answer is the same either way.
  void recover(const std::string& email, const std::string& redirectTo);
  // Uses a mail link's token; returns the address to redirect to (session or error in the fragment).
  std::string verifyLink(const std::string& type, const std::string& token, const std::string& redirectTo);

 private:
  struct Identity {
    std::string userId;
    std::string sessionId;
  };
  Identity authenticate(PgConnection& conn, const std::optional<std::string>& accessToken);
  nlohmann::json issueSession(PgConnection& conn, const std::string& userId, const std::string& method,
                              const std::optional<std::string>& sessionId = std::nullopt);
  nlohmann::json loadUser(PgConnection& conn, const std::string& userId);
  std::string safeRedirect(const std::string& requested) const;
  void sendLinkMail(const std::string& kind, const std::string& email, const std::string& token, const std::string& redirect);

  const Settings& settings_;
  PgPool& pool_;
  const JwtCodec& jwt_;
  Mailbox& mailbox_;
};

// Marks an address as confirmed (the local stand-in for clicking the confirmation link).
// Returns false when no account has that address.
bool confirmAddress(PgConnection& conn, const std::string& email);

}  // namespace qb

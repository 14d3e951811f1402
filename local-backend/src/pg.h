// PostgreSQL access through libpq: results, errors with their SQLSTATE, connections and a pool.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>

#include <libpq-fe.h>

namespace qb {

using PgParam = std::optional<std::string>;  // nullopt is SQL NULL

// A failed statement, with the fields PostgreSQL reports.
struct PgError : std::runtime_error {
  PgError(std::string sqlstate, std::string message, std::string detail, std::string hint);
  std::string sqlstate;   // empty when the connection itself failed
  std::string message;
  std::string detail;
  std::string hint;
};

class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result, &PQclear) {}
  int rows() const { return PQntuples(result_.get()); }
  bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
  std::string text(int row, int column) const;
  std::optional<std::string> optionalText(int row, int column) const;

 private:
  std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

class PgConnection {
 public:
  // Throws PgError (empty sqlstate) when the database cannot be reached.
  explicit PgConnection(const std::string& conninfo);
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Runs one statement with text parameters (never spliced into the SQL text).
  PgResult exec(const std::string& sql, const std::vector<PgParam>& params = {});
  // Runs a script of several statements without parameters (bootstrap, migrations).
  void execScript(const std::string& sql);
  bool healthy() const;
  bool inTransaction() const;
  void reset();
  // Quotes an identifier the way the server expects (PQescapeIdentifier).
  std::string quoteIdentifier(const std::string& name) const;

 private:
  PgResult check(PGresult* result);
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn_;
};

// Runs `body` inside BEGIN ... COMMIT; rolls back and rethrows on any exception.
template <typename Body>
auto inTransaction(PgConnection& conn, Body&& body) {
  conn.exec("BEGIN");
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      conn.exec("COMMIT");
    } else {
      auto result = body();
      conn.exec("COMMIT");
      return result;
    }
  } catch (...) {
    try {
      if (conn.healthy()) conn.exec("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

// A fixed number of connections shared by the request threads.
class PgPool {
 public:
  PgPool(std::string conninfo, int size);

  class Lease {
   public:
    Lease(PgPool& pool, std::unique_ptr<PgConnection> conn) : pool_(&pool), conn_(std::move(conn)) {}
    Lease(Lease&& other) noexcept = default;
    ~Lease();
    PgConnection& operator*() { return *conn_; }
    PgConnection* operator->() { return conn_.get(); }

   private:
    PgPool* pool_;
    std::unique_ptr<PgConnection> conn_;
  };

  // Waits for a free connection; reconnects one that was lost. Throws PgError when the
  // database cannot be reached.
  Lease acquire();

 private:
  void release(std::unique_ptr<PgConnection> conn);
  std::string conninfo_;
  int size_;
  int created_ = 0;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  std::mutex mutex_;
  std::condition_variable available_;
};

}  // namespace qb

/*
 * Wraps libpq. PgConnection sends every statement through check, which returns the result on
 * success and otherwise throws PgError: an empty SQLSTATE when the connection is lost, the
 * server's fields otherwise. PgPool lends at most size connections; acquire reuses an idle one or
 * opens a new one, and a Lease returns it through release when destroyed, where an open
 * transaction is rolled back first.
 */
#include "pg.h"

namespace qb {
namespace {

std::string field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value ? value : "";
}

// libpq messages may span several lines; only the first is kept.
std::string firstLine(std::string text) {
  auto end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

PgError::PgError(std::string state, std::string msg, std::string det, std::string hnt)
    : std::runtime_error(msg), sqlstate(std::move(state)), message(std::move(msg)), detail(std::move(det)), hint(std::move(hnt)) {}

std::string PgResult::text(int row, int column) const {
  const char* value = PQgetvalue(result_.get(), row, column);
  // The length comes from PQgetlength, so a value holding NUL bytes is kept whole.
  return std::string(value, static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::optional<std::string> PgResult::optionalText(int row, int column) const {
  if (isNull(row, column)) return std::nullopt;
  return text(row, column);
}

PgConnection::PgConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str()), &PQfinish) {
  if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
    // A null connection object is reported as out of memory.
    std::string why = conn_ ? firstLine(PQerrorMessage(conn_.get())) : "out of memory";
    throw PgError("", why, "", "");
  }
  // Plain, predictable text output whatever the server's defaults are.
  exec("SET client_encoding = 'UTF8'");
  exec("SET datestyle = 'ISO'");
  exec("SET timezone = 'UTC'");
  exec("SET client_min_messages = warning");
}

PgResult PgConnection::check(PGresult* raw) {
  PgResult result(raw);
  ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  // A null result or a broken connection becomes an empty-SQLSTATE error, which statusForSqlState
  // maps to 503.
  if (!raw || PQstatus(conn_.get()) != CONNECTION_OK) {
    throw PgError("", firstLine(PQerrorMessage(conn_.get())), "", "");
  }
  throw PgError(field(raw, PG_DIAG_SQLSTATE), field(raw, PG_DIAG_MESSAGE_PRIMARY), field(raw, PG_DIAG_MESSAGE_DETAIL),
                field(raw, PG_DIAG_MESSAGE_HINT));
}

PgResult PgConnection::exec(const std::string& sql, const std::vector<PgParam>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.size());
  for (const auto& param : params) {
    // nullopt is passed as a null pointer, which libpq sends as SQL NULL.
    values.push_back(param ? param->c_str() : nullptr);
    lengths.push_back(param ? static_cast<int>(param->size()) : 0);
  }
  return check(PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                            lengths.data(), nullptr, 0));
}

void PgConnection::execScript(const std::string& sql) {
  // PQexec returns only the last result of a script; an error stops the script there.
  check(PQexec(conn_.get(), sql.c_str()));
}

bool PgConnection::healthy() const { return PQstatus(conn_.get()) == CONNECTION_OK; }

bool PgConnection::inTransaction() const { return PQtransactionStatus(conn_.get()) != PQTRANS_IDLE; }

void PgConnection::reset() { PQreset(conn_.get()); }

std::string PgConnection::quoteIdentifier(const std::string& name) const {
  char* quoted = PQescapeIdentifier(conn_.get(), name.c_str(), name.size());
  if (!quoted) throw PgError("", "cannot quote identifier", "", "");
  std::string out(quoted);
  PQfreemem(quoted);
  return out;
}

PgPool::PgPool(std::string conninfo, int size) : conninfo_(std::move(conninfo)), size_(size) {}

PgPool::Lease::~Lease() {
  // A moved-from Lease holds no connection and returns nothing.
  if (pool_ && conn_) pool_->release(std::move(conn_));
}

PgPool::Lease PgPool::acquire() {
  std::unique_lock lock(mutex_);
  // created_ counts every open connection, idle or leased; the wait ends when one is idle or fewer
  // than size_ are open.
  available_.wait(lock, [this] { return !idle_.empty() || created_ < size_; });
  if (!idle_.empty()) {
    auto conn = std::move(idle_.back());
    idle_.pop_back();
    // The lock is dropped before the health check and reconnect so other threads are not held up
    // by network work.
    lock.unlock();
    if (!conn->healthy()) {
      conn->reset();
      if (!conn->healthy()) {
        // Give the slot back so a later request can try again.
        lock.lock();
        // The dead connection is destroyed with conn; freeing its slot lets a later acquire open a
        // new one.
        --created_;
        available_.notify_one();
        throw PgError("", "the database connection was lost", "", "");
      }
    }
    return Lease(*this, std::move(conn));
  }
  // The slot is reserved before connecting outside the lock; if connecting throws, the catch gives
  // it back and wakes a waiter.
  ++created_;
  lock.unlock();
  try {
    return Lease(*this, std::make_unique<PgConnection>(conninfo_));
  } catch (...) {
    lock.lock();
    --created_;
    available_.notify_one();
    throw;
  }
}

void PgPool::release(std::unique_ptr<PgConnection> conn) {
  // A connection left inside a transaction (should not happen) is not reused as it is.
  if (conn->healthy() && conn->inTransaction()) {
    try {
      conn->exec("ROLLBACK");
    } catch (...) {
    }
  }
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(conn));
  available_.notify_one();
}

}  // namespace qb

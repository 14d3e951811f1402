// quorvel-backend: the local Supabase-compatible backend.
//
//   quorvel-backend serve   [--settings FILE] [--<setting> VALUE]...
//   quorvel-backend confirm EMAIL [--settings FILE] [--database CONNINFO]
//
// `serve` prepares the database (platform schema, then the migrations), then answers on
// host:port until it receives SIGINT or SIGTERM. `confirm` marks an address as confirmed.
// Every failure to start is one line on standard error and a non-zero exit status.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <iostream>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "accounts.h"
#include "bootstrap.h"
#include "pg.h"
#include "schema_cache.h"
#include "server.h"
#include "settings.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitSettings = 78;
constexpr int kExitDatabase = 69;
constexpr int kExitFailure = 1;

int fail(int status, const std::string& message) {
  std::cerr << "quorvel-backend: " << message << std::endl;
  return status;
}

int serve(const qb::Settings& settings) {
  std::unique_ptr<qb::PgConnection> admin;
  try {
    admin = std::make_unique<qb::PgConnection>(settings.database);
  } catch (const qb::PgError& error) {
    return fail(kExitDatabase, "cannot reach the database: " + error.message);
  }
  qb::SchemaCache schema;
  try {
    qb::bootstrapPlatform(*admin);
    if (!settings.migrations.empty()) {
      for (const auto& name : qb::applyMigrations(*admin, settings.migrations)) std::cout << "migration applied: " << name << std::endl;
    }
    schema.load(*admin);
  } catch (const std::exception& error) {
    return fail(kExitFailure, error.what());
  }
  admin.reset();

  // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread,
  // including the server's workers started below, has them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  qb::PgPool pool(settings.database, settings.dbPoolSize);
  qb::BackendServer server(settings, pool, schema);
  if (!server.bind())
    return fail(kExitFailure, "cannot listen on " + settings.host + ":" + std::to_string(settings.port) + " (address in use?)");

  std::atomic<bool> signalled = false, finished = false;
  std::thread waiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    signalled = true;
    server.stop();
    // Requests under way get a moment to finish; idle keep-alive connections are not waited
    // for (the server would otherwise linger until their timeout).
    for (int i = 0; i < 20 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!finished) {
      std::cout << "quorvel-backend: stopped" << std::endl;
      std::_Exit(0);
    }
  });
  std::cout << "quorvel-backend: listening on http://" << settings.host << ":" << settings.port
            << (settings.confirmEmail ? " (e-mail confirmation on)" : "") << std::endl;
  server.run();
  finished = true;
  // Stopped by a signal, or the listener failed: make sure the waiter can finish either way.
  if (!signalled) kill(getpid(), SIGTERM);
  waiter.join();
  std::cout << "quorvel-backend: stopped" << std::endl;
  return 0;
}

int confirm(const qb::Settings& settings, const std::string& email) {
  try {
    qb::PgConnection conn(settings.database);
    if (!qb::confirmAddress(conn, email)) return fail(kExitFailure, "no account has the address " + email);
  } catch (const qb::AuthError& error) {
    return fail(kExitUsage, error.what());
  } catch (const qb::PgError& error) {
    return fail(kExitDatabase, "cannot confirm the address: " + error.message);
  }
  std::cout << "confirmed " << email << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || (args[0] != "serve" && args[0] != "confirm")) {
    std::cerr << "usage: quorvel-backend serve [--settings FILE] [--<setting> VALUE]...\n"
                 "       quorvel-backend confirm EMAIL [--settings FILE] [--database CONNINFO]"
              << std::endl;
    return kExitUsage;
  }
  std::string command = args[0];
  std::vector<std::string> rest;
  qb::Settings settings;
  try {
    auto merged = qb::collectSettings({args.begin() + 1, args.end()}, rest);
    settings = qb::settingsFromJson(merged, command == "serve");
  } catch (const qb::SettingsError& error) {
    return fail(kExitSettings, error.what());
  }
  if (command == "serve") {
    if (!rest.empty()) return fail(kExitUsage, "unexpected argument " + rest[0]);
    std::cout.setf(std::ios::unitbuf);
    return serve(settings);
  }
  if (rest.size() != 1) return fail(kExitUsage, "confirm needs exactly one e-mail address");
  return confirm(settings, rest[0]);
}

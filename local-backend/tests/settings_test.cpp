/*
 * Tests the settings loader, the redirect check and static file resolution through the qb
 * functions, each test working in its own temporary directory that is deleted when the test ends.
 * The first test merges a settings file with command-line options and checks the result. The
 * second feeds option sets that must each be refused with a message naming the problem. The third
 * checks which request paths resolve to a file inside a web root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings.h"
#include "static_files.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  // The process id keeps directories of concurrent test processes apart, and the counter keeps
  // several TempDir objects in one process apart, e.g. "qb-test-4711-0" then "qb-test-4711-1".
  TempDir() : path(fs::temp_directory_path() / ("qb-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))) {
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
  static inline int counter = 0;
};

// The unnamed stream is flushed and closed at the end of the statement, so the file is complete
// before the next line uses it.
void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

TEST(Settings, FileThenOptionsThenChecks) {
  TempDir dir;
  write(dir.path / "secret", std::string(40, 's') + "\n");
  write(dir.path / "profile.json", R"({"supabaseAnonKey": "sb_publishable_abc"})");
  write(dir.path / "settings.json", R"({"database": "host=/nowhere", "jwtSecretFile": ")" + (dir.path / "secret").string() +
                                        R"(", "profile": ")" + (dir.path / "profile.json").string() + R"(", "mailbox": ")" +
                                        (dir.path / "mail").string() + R"(", "port": 1})");
  std::vector<std::string> rest;
  // The file sets port 1 and the options set 54400, and the test expects the option to win;
  // "extra" is no option, so it must come back in rest.
  auto merged = qb::collectSettings({"--settings", (dir.path / "settings.json").string(), "--port", "54400", "--confirm-email", "true", "extra"}, rest);
  auto settings = qb::settingsFromJson(merged, true);
  EXPECT_EQ(rest, std::vector<std::string>{"extra"});
  EXPECT_EQ(settings.port, 54400);
  EXPECT_TRUE(settings.confirmEmail);
  EXPECT_EQ(settings.jwtSecret, std::string(40, 's'));
  EXPECT_EQ(settings.publishableKey, "sb_publishable_abc");
  // publicUrl is expected to follow the merged port, not the file's port 1.
  EXPECT_EQ(settings.publicUrl, "http://127.0.0.1:54400");
  // The mail directory did not exist before; loading the settings is expected to create it.
  EXPECT_TRUE(fs::is_directory(dir.path / "mail"));
  EXPECT_TRUE(qb::redirectAllowed(settings, "http://127.0.0.1:54400/login.html"));
  // A host that only begins with the allowed origin's text must still be refused.
  EXPECT_FALSE(qb::redirectAllowed(settings, "http://127.0.0.1:54400.evil.example/login.html"));
  EXPECT_FALSE(qb::redirectAllowed(settings, "https://evil.example/"));
}

TEST(Settings, RefusalsNameTheProblem) {
  TempDir dir;
  std::string mailbox = (dir.path / "mail").string();
  // Each case supplies just enough valid options to pass the other checks, so its message names
  // the one problem it is meant to hit.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--port", "80x"}, "port must be a whole number"},
      {{"--prot", "1"}, "unknown option --prot"},
      {{"--port"}, "needs a value"},
      {{"--settings", (dir.path / "missing.json").string()}, "cannot read settings file"},
      {{"--mailbox", mailbox}, "database"},
      {{"--database", "x", "--mailbox", mailbox, "--publishable-key", "k"}, "jwtSecret"},
      {{"--database", "x", "--mailbox", mailbox, "--publishable-key", "k", "--jwt-secret", "short"}, "at least 32"},
      {{"--database", "x", "--mailbox", mailbox, "--jwt-secret", std::string(32, 'x')}, "publishableKey"},
      {{"--database", "x", "--publishable-key", "k", "--jwt-secret", std::string(32, 'x')}, "mailbox"},
      {{"--database", "x", "--mailbox", mailbox, "--publishable-key", "k", "--jwt-secret", std::string(32, 'x'), "--web-root", "/no/such/dir"}, "webRoot"},
  };
  // A case that loads without throwing is reported with its expected message, so the failing case
  // can be identified.
  for (const auto& c : cases) {
    try {
      std::vector<std::string> rest;
      qb::settingsFromJson(qb::collectSettings(c.args, rest), true);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const qb::SettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(StaticFiles, ServesOnlyFilesInsideTheRoot) {
  TempDir dir;
  fs::create_directories(dir.path / "root" / "shared");
  write(dir.path / "root" / "login.html", "<p>");
  write(dir.path / "root" / "shared" / "gate.js", "1");
  write(dir.path / "secret.txt", "no");
  fs::create_symlink(dir.path / "secret.txt", dir.path / "root" / "link.txt");
  // The expected paths are built from the canonical root, so a temporary directory reached through
  // a symlink still compares equal.
  auto root = fs::canonical(dir.path / "root");
  EXPECT_EQ(qb::resolveUnderRoot(root, "/login.html"), root / "login.html");
  EXPECT_EQ(qb::resolveUnderRoot(root, "/shared//gate.js"), root / "shared" / "gate.js");
  // These are the root, a directory, parent escapes (direct, nested and with a backslash), a
  // symlink leading outside the root and a missing file; each must give an empty path.
  for (const std::string path : {"/", "/shared", "/../secret.txt", "/shared/../../secret.txt", "/link.txt", "/..\\secret.txt", "/missing"})
    EXPECT_TRUE(qb::resolveUnderRoot(root, path).empty()) << path;
  // The extension is expected to match regardless of case: ".JS" gets the JavaScript type.
  EXPECT_EQ(qb::contentTypeFor("a/b.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(qb::contentTypeFor("f.woff2"), "font/woff2");
  EXPECT_EQ(qb::contentTypeFor("noext"), "application/octet-stream");
}

}  // namespace

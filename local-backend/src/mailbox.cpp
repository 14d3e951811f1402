/*
 * Delivers each mail as a JSON file whose name joins a UTC time to the millisecond, the process
 * id, a per-mailbox counter and the mail kind, which keeps names distinct. The file is written
 * under a ".part" name and renamed, so it appears under its final name only once fully written.
 */
#include "mailbox.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace qb {

std::string Mailbox::deliver(const Mail& mail) {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the current second, printed as three digits after the seconds stamp.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  char sentAt[40];
  std::strftime(sentAt, sizeof sentAt, "%Y-%m-%dT%H:%M:%S", &utc);

  nlohmann::json record = {{"kind", mail.kind},       {"to", mail.to},     {"subject", mail.subject},
                           {"link", mail.link},       {"redirectTo", mail.redirectTo},
                           {"text", mail.text},       {"sentAt", std::string(sentAt) + "Z"}};

  std::lock_guard lock(mutex_);
  char name[96];
  std::snprintf(name, sizeof name, "%s%03lld-%d-%04lu-%s.json", stamp, static_cast<long long>(millis), static_cast<int>(getpid()),
                ++sequence_ % 10000, mail.kind.c_str());
  std::filesystem::path final = std::filesystem::path(folder_) / name;
  std::filesystem::path partial = final;
  partial += ".part";
  {
    // umask 077 leaves the new file to its owner only; the old mask is restored at once because
    // umask is process-wide.
    mode_t previous = umask(077);
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    umask(previous);
    out << record.dump(2) << '\n';
    if (!out) throw std::runtime_error("cannot write to the mailbox " + folder_);
  }
  std::filesystem::rename(partial, final);
  std::cout << "mail: " << mail.kind << " mail for " << mail.to << " delivered to " << final.string() << std::endl;
  return final.string();
}

}  // namespace qb

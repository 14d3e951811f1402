// Reading a whole file into memory (settings, JWT secret, migrations, static files).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qb {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace qb

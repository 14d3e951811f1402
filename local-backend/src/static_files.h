// A folder served read-only over HTTP (the built page set, the local library and font copies).
#pragma once

#include <filesystem>
#include <string>

#include <httplib.h>

namespace qb {

std::string contentTypeFor(const std::filesystem::path& file);

// The file under `root` that `urlPath` names, or an empty path when it names nothing there:
// empty, "." and ".." segments, backslashes and NULs are refused, and a symbolic link may not
// lead outside the root.
std::filesystem::path resolveUnderRoot(const std::filesystem::path& root, const std::string& urlPath);

class StaticRoot {
 public:
  explicit StaticRoot(const std::string& folder);
  // Answers with the file, or returns false when there is none.
  bool serve(const std::string& urlPath, httplib::Response& res) const;

 private:
  std::filesystem::path root_;
};

}  // namespace qb

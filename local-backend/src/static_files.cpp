#include "static_files.h"

#include <map>
#include <sstream>

#include "whole_file.h"

namespace qb {

std::string contentTypeFor(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},       {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},   {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},         {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"}, {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},                   {".png", "image/png"},
      {".jpg", "image/jpeg"},                      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                       {".webp", "image/webp"},
      {".ico", "image/x-icon"},                    {".woff", "font/woff"},
      {".woff2", "font/woff2"},                    {".ttf", "font/ttf"},
      {".otf", "font/otf"},                        {".pdf", "application/pdf"},
      {".webmanifest", "application/manifest+json"},
  };
  std::string extension = file.extension().string();
  for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = types.find(extension);
  return found == types.end() ? "application/octet-stream" : found->second;
}

std::filesystem::path resolveUnderRoot(const std::filesystem::path& root, const std::string& urlPath) {
  if (urlPath.find('\\') != std::string::npos || urlPath.find('\0') != std::string::npos) return {};
  std::filesystem::path candidate = root;
  std::stringstream segments(urlPath);
  std::string segment;
  bool any = false;
  while (std::getline(segments, segment, '/')) {
    if (segment.empty()) continue;
    if (segment == "." || segment == "..") return {};
    candidate /= segment;
    any = true;
  }
  if (!any) return {};
  std::error_code error;
  auto real = std::filesystem::canonical(candidate, error);
  if (error || !std::filesystem::is_regular_file(real, error)) return {};
  auto rootText = root.string() + "/";
  if (real.string().compare(0, rootText.size(), rootText) != 0) return {};
  return real;
}

StaticRoot::StaticRoot(const std::string& folder) {
  if (!folder.empty()) root_ = std::filesystem::canonical(folder);
}

bool StaticRoot::serve(const std::string& urlPath, httplib::Response& res) const {
  if (root_.empty()) return false;
  auto file = resolveUnderRoot(root_, urlPath);
  if (file.empty()) return false;
  auto content = readWholeFile(file);
  if (!content) return false;
  res.status = 200;
  res.set_header("Cache-Control", "no-cache");
  res.set_content(*content, contentTypeFor(file).c_str());
  return true;
}

}  // namespace qb

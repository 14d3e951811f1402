/*
 * Turns a request URL at the own origin into the matching asset's decompressed bytes plus a
 * content type chosen from the path's extension. answer checks the origin, looks up the decoded
 * path and types a hit with contentTypeFor. Another origin, an unknown path or a damaged entry
 * yields nothing.
 */
#include "asset_responder.h"

#include "own_origin.h"

#include <array>
#include <utility>

namespace quorvel {

namespace {

// Suffixes match exactly and case-sensitively: ".JS" or ".htm" find nothing here and get the
// octet-stream default.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kContentTypes{{
    {".html", "text/html;charset=utf-8"},
    {".js", "text/javascript;charset=utf-8"},
    {".css", "text/css;charset=utf-8"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".jpg", "image/jpeg"},
    {".webp", "image/webp"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain;charset=utf-8"},
}};

} // namespace

QByteArray AssetResponder::contentTypeFor(std::string_view path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // Only a dot after the last slash starts an extension: "/v1.2/readme" has its dot in a
    // directory name and gets the default.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view extension = path.substr(dot);
        for (const auto &[known, type] : kContentTypes) {
            if (extension == known)
                return QByteArray(type.data(), static_cast<qsizetype>(type.size()));
        }
    }
    return QByteArrayLiteral("application/octet-stream");
}

std::optional<AssetAnswer> AssetResponder::answer(const QUrl &url) const
{
    if (!own_origin::isOwnOrigin(url))
        return std::nullopt;
    // QUrl keeps the query apart from the path, so "config.js?v=2" looks up "/config.js".
    const QByteArray path = url.path(QUrl::FullyDecoded).toUtf8();
    // The view borrows path's bytes; path lives until the function returns.
    const std::string_view key(path.constData(), static_cast<std::size_t>(path.size()));
    std::optional<QByteArray> body = m_table.read(key);
    if (!body)
        return std::nullopt;
    return AssetAnswer{contentTypeFor(key), std::move(*body)};
}

} // namespace quorvel

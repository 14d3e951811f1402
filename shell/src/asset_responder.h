// Answers a request at the own origin from the asset table: the path without its query is
// looked up; a hit is decompressed and typed by its extension; anything else is not found.
#pragma once

#include "asset_table.h"

#include <QByteArray>
#include <QUrl>
#include <optional>

namespace quorvel {

struct AssetAnswer {
    QByteArray contentType;
    QByteArray body;
};

class AssetResponder {
public:
    explicit AssetResponder(const AssetTable &table) : m_table(table) {}

    // Nothing means "not found": the root, any path outside the table, another host.
    std::optional<AssetAnswer> answer(const QUrl &url) const;

    static QByteArray contentTypeFor(std::string_view path);

private:
    const AssetTable &m_table;
};

} // namespace quorvel

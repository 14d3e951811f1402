// The embedded page set: every file of the built page set, Brotli-compressed at build time,
// keyed by its path from the origin's root ("/login.html").
#pragma once

#include <QByteArray>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quorvel {

struct AssetEntry {
    std::string_view path;
    const unsigned char *compressed;
    std::size_t compressedSize;
    std::size_t originalSize;
};

class AssetTable {
public:
    explicit AssetTable(std::span<const AssetEntry> entries) : m_entries(entries) {}

    // The table compiled into the program.
    static const AssetTable &embedded();

    std::span<const AssetEntry> entries() const { return m_entries; }
    const AssetEntry *find(std::string_view path) const;
    // The entry's original bytes; nothing when the path has no entry or its data is damaged.
    std::optional<QByteArray> read(std::string_view path) const;

    static std::optional<QByteArray> decompress(const AssetEntry &entry);

private:
    std::span<const AssetEntry> m_entries;
};

} // namespace quorvel

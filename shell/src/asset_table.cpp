/*
 * Serves the compiled-in entries by path. find scans the span for an exact path match, read calls
 * find and then decompress, and decompress runs Brotli into a buffer of the recorded original
 * size.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace quorvel {

namespace generated {
// Defined outside this file and linked in; embedded() is their only reader here.
extern const AssetEntry kAssetEntries[];
extern const std::size_t kAssetEntryCount;
} // namespace generated

const AssetTable &AssetTable::embedded()
{
    // A function-local static is built on the first call, only once even if several threads make
    // that call together, and the same table is returned afterwards.
    static const AssetTable table(
        std::span<const AssetEntry>(generated::kAssetEntries, generated::kAssetEntryCount));
    return table;
}

const AssetEntry *AssetTable::find(std::string_view path) const
{
    // A linear scan; if two entries share a path, the first one wins.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [path](const AssetEntry &entry) { return entry.path == path; });
    return it == m_entries.end() ? nullptr : &*it;
}

std::optional<QByteArray> AssetTable::read(std::string_view path) const
{
    const AssetEntry *entry = find(path);
    if (!entry)
        return std::nullopt;
    return decompress(*entry);
}

std::optional<QByteArray> AssetTable::decompress(const AssetEntry &entry)
{
    // The buffer is sized to originalSize before decoding, so the decoder cannot write past it,
    // and the size check below also refuses shorter output. A returned array therefore always
    // holds exactly originalSize bytes.
    QByteArray bytes(static_cast<qsizetype>(entry.originalSize), Qt::Uninitialized);
    std::size_t decodedSize = entry.originalSize;
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        entry.compressedSize, entry.compressed, &decodedSize,
        reinterpret_cast<std::uint8_t *>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != entry.originalSize)
        return std::nullopt;
    return bytes;
}

} // namespace quorvel

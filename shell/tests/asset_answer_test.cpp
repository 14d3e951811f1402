// The own origin's answers from the asset table, and the embedded table against the built
// page set it was made from.
#include "asset_responder.h"
#include "asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

// A small table compressed the way the build does it.
class FixtureTable {
public:
    // Compresses each file at maximum quality into a buffer of the encoder's worst-case size plus
    // slack. It then shrinks the buffer to the size the encoder reports back through `size`.
    FixtureTable(std::vector<std::pair<std::string, std::string>> files) : m_files(std::move(files))
    {
        for (const auto &[path, bytes] : m_files) {
            std::string packed(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
            size_t size = packed.size();
            BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                  reinterpret_cast<const uint8_t *>(bytes.data()), &size,
                                  reinterpret_cast<uint8_t *>(packed.data()));
            packed.resize(size);
            m_packed.push_back(std::move(packed));
        }
        // Entries are built only after every packed string is stored, because growing m_packed
        // could move short strings and leave earlier pointers dangling. The entries point into
        // m_packed, so the fixture must outlive any table made from it.
        for (size_t i = 0; i < m_files.size(); ++i)
            m_entries.push_back({m_files[i].first, reinterpret_cast<const unsigned char *>(m_packed[i].data()),
                                 m_packed[i].size(), m_files[i].second.size()});
    }
    AssetTable table() const { return AssetTable(m_entries); }
    // Mutable access lets a test damage an entry's recorded sizes.
    std::vector<AssetEntry> &entries() { return m_entries; }

private:
    std::vector<std::pair<std::string, std::string>> m_files;
    std::vector<std::string> m_packed;
    std::vector<AssetEntry> m_entries;
};

// Both bodies carry non-ASCII UTF-8 bytes, so a match shows the body comes back byte for byte.
const std::string kConfig = "window.DADADI_CONFIG = { supabaseUrl: \"http://127.0.0.1:54321\" }; // \xc3\xa1rfolyam\n";
const std::string kLogin = "<!DOCTYPE html><title>Bel\xc3\xa9p\xc3\xa9s</title>";

FixtureTable pageSet()
{
    return FixtureTable({{"/config.js", kConfig},
                         {"/login.html", kLogin},
                         {"/shared/gate.js", "gate();"},
                         {"/assets/favicon-32.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)}});
}

// The explicit length keeps embedded zero bytes, as in the .png entry.
QByteArray bytes(const std::string &s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

TEST(AssetAnswer, AnswersAPathWithAndWithoutItsQuery)
{
    // pageSet returns a prvalue, so the fixture is built in place and the entries' pointers stay
    // valid.
    const FixtureTable fixture = pageSet();
    const AssetTable table = fixture.table();
    const AssetResponder responder(table);
    // The query and the fragment are ignored when looking up the path.
    for (const char *url : {"quorvel://app/config.js", "quorvel://app/config.js?v=2", "quorvel://app/config.js?v=2#top"}) {
        SCOPED_TRACE(url);
        const auto answer = responder.answer(QUrl(QString::fromUtf8(url)));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, bytes(kConfig));
        EXPECT_EQ(answer->contentType, "text/javascript;charset=utf-8");
    }
    const auto login = responder.answer(QUrl("quorvel://app/login.html"));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->body, bytes(kLogin));
    EXPECT_EQ(login->contentType, "text/html;charset=utf-8");
}

TEST(AssetAnswer, RootUnknownPathsAndOtherOriginsAreNotFound)
{
    const FixtureTable fixture = pageSet();
    const AssetTable table = fixture.table();
    const AssetResponder responder(table);
    // Lookup is exact and case-sensitive: the root, folders, a trailing slash, another host or
    // another scheme all get no answer.
    for (const char *url : {"quorvel://app/", "quorvel://app", "quorvel://app/?v=2", "quorvel://app/index.html",
                            "quorvel://app/shared/", "quorvel://app/config.js/", "quorvel://app/CONFIG.JS",
                            "quorvel://other/config.js", "https://app/config.js"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(responder.answer(QUrl(QString::fromUtf8(url))));
    }
}

TEST(AssetAnswer, ContentTypeFollowsTheExtension)
{
    // Only the extension of the last path part counts. `/dir.v2/readme` has none, and unknown or
    // missing extensions fall back to octet-stream.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/login.html", "text/html;charset=utf-8"},
        {"/shared/supabaseClient.js", "text/javascript;charset=utf-8"},
        {"/assets/favicon-32.png", "image/png"},
        {"/assets/apple-touch-icon.png", "image/png"},
        {"/styles/site.css", "text/css;charset=utf-8"},
        {"/data.json", "application/json"},
        {"/LICENSE", "application/octet-stream"},
        {"/dir.v2/readme", "application/octet-stream"},
        {"/archive.bin", "application/octet-stream"},
    };
    for (const auto &[path, type] : cases)
        EXPECT_EQ(AssetResponder::contentTypeFor(path), QByteArray::fromStdString(type)) << path;
}

TEST(AssetAnswer, ADamagedEntryIsNotServed)
{
    FixtureTable fixture = pageSet();
    // Halving the compressed size cuts the stream short.
    fixture.entries()[0].compressedSize /= 2; // truncated stream
    fixture.entries()[1].originalSize += 1;   // decodes to fewer bytes than recorded
    const AssetTable table = fixture.table();
    EXPECT_FALSE(table.read("/config.js"));
    EXPECT_FALSE(table.read("/login.html"));
    // The untouched third entry still reads, so damage stays confined to its own entry.
    EXPECT_TRUE(table.read("/shared/gate.js"));
}

TEST(EmbeddedAssetTable, EveryFileOfThePageSetRoundTripsExactly)
{
    const QString webDir = QStringLiteral(QUORVEL_WEB_DIR);
    std::vector<std::string> onDisk;
    QDirIterator it(webDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        onDisk.push_back(it.next().mid(webDir.size()).toStdString());
    // Both lists are sorted because directory order and table order need not agree.
    std::sort(onDisk.begin(), onDisk.end());

    const AssetTable &table = AssetTable::embedded();
    std::vector<std::string> embedded;
    for (const AssetEntry &entry : table.entries())
        embedded.emplace_back(entry.path);
    std::sort(embedded.begin(), embedded.end());
    // An empty folder would let the comparison pass with an empty table.
    ASSERT_FALSE(onDisk.empty());
    EXPECT_EQ(embedded, onDisk);

    for (const AssetEntry &entry : table.entries()) {
        SCOPED_TRACE(std::string(entry.path));
        QFile file(webDir + QString::fromUtf8(entry.path.data(), static_cast<qsizetype>(entry.path.size())));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Each entry must decompress to exactly the bytes of its file on disk.
        const auto decoded = AssetTable::decompress(entry);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, file.readAll());
    }
}

// Names and folders of page-started downloads: plain names only, never over an existing file.
#include "download_naming.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

using namespace quorvel::download_naming;

// Both slash kinds act as separators and only the last part is kept. Control characters are
// dropped, and names that end up empty, blank, `.` or `..` become `download`. Non-ASCII letters
// pass through.
TEST(DownloadNaming, ReducesTheSuggestedNameToAPlainFileName)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"dadadi_csapat_adatok_2026-05-01.json", "dadadi_csapat_adatok_2026-05-01.json"},
        {"Kart Team_ajanlat.pdf", "Kart Team_ajanlat.pdf"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\Windows\\evil.bat", "evil.bat"},
        {"a/b\\c/report.pdf", "report.pdf"},
        {"line\nbreak\t.json", "linebreak.json"},
        {"..", "download"},
        {".", "download"},
        {"folder/", "download"},
        {"", "download"},
        {"  ", "download"},
        {QString::fromUtf8("Sz\xc3\xa1mla \xc5\x91sz.pdf"), QString::fromUtf8("Sz\xc3\xa1mla \xc5\x91sz.pdf")},
    };
    for (const auto &[suggested, expected] : cases)
        EXPECT_EQ(plainFileName(suggested), expected) << suggested.toStdString();
}

// Counters start at 1 and the first free one wins, so a gap is reused. The counter goes before the
// last extension only, and a name starting with a dot counts as having none.
TEST(DownloadNaming, NeverTakesANameInUse)
{
    struct Case {
        QString name;
        QSet<QString> taken;
        QString expected;
    };
    const std::vector<Case> cases{
        {"team.json", {}, "team.json"},
        {"team.json", {"team.json"}, "team (1).json"},
        {"team.json", {"team.json", "team (1).json", "team (2).json"}, "team (3).json"},
        {"team.json", {"team.json", "team (2).json"}, "team (1).json"},
        {"notes", {"notes"}, "notes (1)"},
        {".profile", {".profile"}, ".profile (1)"},
        {"backup.tar.gz", {"backup.tar.gz"}, "backup.tar (1).gz"},
    };
    for (const Case &c : cases) {
        // The callback reports which names exist, so the test needs no files.
        EXPECT_EQ(freeFileName(c.name, [&](const QString &n) { return c.taken.contains(n); }), c.expected)
            << c.name.toStdString();
    }
}

// An empty download folder falls back to the current directory; any other folder is returned
// unchanged.
TEST(DownloadNaming, FallsBackToTheCurrentDirectoryWithoutADownloadFolder)
{
    EXPECT_EQ(downloadFolder(QString()), QDir::currentPath());
    EXPECT_EQ(downloadFolder("/home/pilot/Downloads"), "/home/pilot/Downloads");
}

/*
 * String helpers for naming downloads. plainFileName reduces a suggested name to one clean path
 * component, freeFileName adds " (n)" until the caller's taken predicate accepts a candidate, and
 * downloadFolder picks the folder. None of them touches the file system.
 */
#include "download_naming.h"

#include <QDir>

#include <algorithm>

namespace quorvel::download_naming {

QString plainFileName(const QString &suggested)
{
    QString name = suggested;
    // Both separators count: "a\\b/c.txt" becomes "c.txt"; with neither present the max is -1 and
    // the name is kept whole.
    const qsizetype separator = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (separator >= 0)
        name = name.mid(separator + 1);
    // Removes characters such as newline and tab before trimming, so a name made only of them
    // falls through to "download".
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    name = name.trimmed();
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("download");
    return name;
}

QString freeFileName(const QString &plainName, const std::function<bool(const QString &)> &taken)
{
    if (!taken(plainName))
        return plainName;
    // The counter goes before the extension; a leading dot starts the name, not an extension.
    const qsizetype dot = plainName.lastIndexOf(u'.');
    // dot > 0 means ".bashrc" has no extension and becomes ".bashrc (1)", while "archive.tar.gz"
    // becomes "archive.tar (1).gz".
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? plainName.left(dot) : plainName;
    const QString extension = hasExtension ? plainName.mid(dot) : QString();
    // The loop has no upper bound; it ends only when taken refuses a candidate.
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
}

QString downloadFolder(const QString &reportedDownloadFolder)
{
    return reportedDownloadFolder.isEmpty() ? QDir::currentPath() : reportedDownloadFolder;
}

} // namespace quorvel::download_naming

// Where a page-started download is saved: under the page's file name, reduced to a plain
// file name, in a folder, never over an existing file ("report (1).pdf", "report (2).pdf").
#pragma once

#include <QString>
#include <functional>

namespace quorvel::download_naming {

// The last path component with control characters removed; "download" when nothing usable
// is left (empty, ".", "..").
QString plainFileName(const QString &suggested);

// "name.ext", or "name (1).ext", "name (2).ext", ... : the first that `taken` refuses.
QString freeFileName(const QString &plainName, const std::function<bool(const QString &)> &taken);

// The folder downloads go to: the user's download folder, or the current directory when the
// system reports none.
QString downloadFolder(const QString &reportedDownloadFolder);

} // namespace quorvel::download_naming

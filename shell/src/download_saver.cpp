/*
 * Accepts every download the profile requests after choosing a folder and a file name that nothing
 * else uses. m_inProgress holds the paths of unfinished downloads, so two downloads with the same
 * name started close together get different names even before either file exists. Each path is
 * dropped when its download's finished state changes.
 */
#include "download_saver.h"

#include "download_naming.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace quorvel {

DownloadSaver::DownloadSaver(QWebEngineProfile *profile) : QObject(profile)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadSaver::save);
}

void DownloadSaver::save(QWebEngineDownloadRequest *download)
{
    const QString folder = download_naming::downloadFolder(
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    // Creates the folder and any missing parents, so the existence checks and the save look at the
    // same place.
    QDir().mkpath(folder);
    const QDir dir(folder);
    const QString name = download_naming::freeFileName(
        download_naming::plainFileName(download->suggestedFileName()),
        [&](const QString &candidate) {
            const QString path = dir.filePath(candidate);
            // An existing file and a pending download both count as taken.
            return QFileInfo::exists(path) || m_inProgress.contains(path);
        });

    const QString path = dir.filePath(name);
    m_inProgress.insert(path);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, path] { m_inProgress.remove(path); });
    // The directory and name are set before accept, which starts the transfer.
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(name);
    download->accept();
}

} // namespace quorvel

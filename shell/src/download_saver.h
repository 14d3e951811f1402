// Saves every download a page starts, without asking, into the download folder.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace quorvel {

class DownloadSaver : public QObject {
    Q_OBJECT
public:
    explicit DownloadSaver(QWebEngineProfile *profile);

private:
    void save(QWebEngineDownloadRequest *download);

    // Paths of downloads still being written: taken, even though no file exists yet.
    QSet<QString> m_inProgress;
};

} // namespace quorvel

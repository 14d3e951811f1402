// The one window of the program, as configured at build time.
#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

namespace quorvel {

struct WindowConfig {
    QString label = QStringLiteral("main");
    QString title = QStringLiteral("Quorvel");
    QUrl startUrl;
    QSize size{1280, 900};
    QSize minimumSize{720, 560};
};

} // namespace quorvel

// Who the program is: fixed when it is built.
#pragma once

#include <QString>

namespace quorvel {

struct AppIdentity {
    QString productName = QStringLiteral("Quorvel");
    QString version = QStringLiteral("0.1.0");
    // Names the program to the operating system (desktop file, data folders).
    QString identifier = QStringLiteral("com.quorvel.desktop");
    QString packageName = QStringLiteral("app");
    QString authors = QStringLiteral("you");
    QString description = QStringLiteral("A desktop window for the Quorvel pages");
};

} // namespace quorvel

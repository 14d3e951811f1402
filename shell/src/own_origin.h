// The program's own origin, quorvel://app, which serves the embedded page set.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace quorvel::own_origin {

inline const QByteArray kScheme = QByteArrayLiteral("quorvel");
inline const QString kHost = QStringLiteral("app");

// Registers the scheme with the web engine. Must run before the QApplication exists.
void registerScheme();

bool isOwnOrigin(const QUrl &url);

} // namespace quorvel::own_origin

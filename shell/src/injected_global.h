// The global object every page and frame shown by the program finds: `window.__QUORVEL__`.
// It only tells the pages that they run inside the desktop program; nothing native is behind it.
#pragma once

#include <QString>
#include <QWebEngineScript>

namespace quorvel {

class InjectedGlobal {
public:
    static QWebEngineScript script(const QString &version);
};

} // namespace quorvel

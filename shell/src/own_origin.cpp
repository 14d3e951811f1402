#include "own_origin.h"

#include <QWebEngineUrlScheme>

namespace quorvel::own_origin {

void registerScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure origin (localStorage, WebCrypto) that answers cross-origin requests like a web
    // server the program carries with it. Its pages run libraries from CDNs, so they get no
    // access to local files (no LocalAccessAllowed).
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool isOwnOrigin(const QUrl &url)
{
    return url.scheme().toUtf8() == kScheme && url.host() == kHost;
}

} // namespace quorvel::own_origin

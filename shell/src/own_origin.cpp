#include "own_origin.h"

#include <QWebEngineUrlScheme>

namespace quorvel::own_origin {

void registerScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure origin (localStorage, WebCrypto) whose pages may fetch from it, like a web
    // server the program carries with it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed
                    | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool isOwnOrigin(const QUrl &url)
{
    return url.scheme().toUtf8() == kScheme && url.host() == kHost;
}

} // namespace quorvel::own_origin

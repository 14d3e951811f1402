/*
 * Builds the window's persistent web profile: storage and cache under the user's data and cache
 * folders, persistent cookies, the asset handler on the own scheme, the injected script and a
 * download saver. Any failure deletes the half-built profile, sets `error` and returns nullptr.
 */
#include "web_profile.h"

#include "asset_scheme_handler.h"
#include "download_saver.h"
#include "injected_global.h"
#include "own_origin.h"

#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

namespace quorvel {

QWebEngineProfile *WebProfile::create(const AppIdentity &identity, const AssetTable &assets,
                                      QObject *parent, QString *error)
{
    // A named profile keeps its storage on disk between runs.
    auto *profile = new QWebEngineProfile(identity.packageName, parent);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString storage = QDir(data).filePath(identity.identifier + QStringLiteral("/webview"));
    // An empty data location would turn `storage` into a relative path, so it counts as a failure,
    // just as a folder that cannot be created does.
    if (data.isEmpty() || !QDir().mkpath(storage)) {
        *error = QStringLiteral("no writable data folder for the web storage");
        delete profile;
        return nullptr;
    }
    profile->setPersistentStoragePath(storage);
    if (!cache.isEmpty())
        profile->setCachePath(QDir(cache).filePath(identity.identifier + QStringLiteral("/webview")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);

    auto *handler = new AssetSchemeHandler(assets, profile);
    profile->installUrlSchemeHandler(own_origin::kScheme, handler);
    // Reading the handler back is the only sign that installation took effect. The handler is a
    // child of the profile, so deleting the profile removes it too.
    if (profile->urlSchemeHandler(own_origin::kScheme) != handler) {
        *error = QStringLiteral("the scheme %1 cannot be served").arg(QString::fromUtf8(own_origin::kScheme));
        delete profile;
        return nullptr;
    }

    profile->scripts()->insert(InjectedGlobal::script(identity.version));
    new DownloadSaver(profile);
    return profile;
}

} // namespace quorvel

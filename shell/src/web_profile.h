// The persistent web profile of the window: localStorage, cookies and caches under the user's
// data folder, the own origin, the injected global and the download saver.
#pragma once

#include "app_identity.h"
#include "asset_table.h"

#include <QString>

class QObject;
class QWebEngineProfile;

namespace quorvel {

class WebProfile {
public:
    // Nothing, with `error` set, when the profile cannot be set up.
    static QWebEngineProfile *create(const AppIdentity &identity, const AssetTable &assets,
                                     QObject *parent, QString *error);
};

} // namespace quorvel

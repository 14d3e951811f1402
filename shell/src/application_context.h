// Everything the program is configured with at build time: identity, the window, the
// permissions and the embedded page set.
#pragma once

#include "app_identity.h"
#include "asset_table.h"
#include "permission_policy.h"
#include "window_config.h"

#include <QString>

namespace quorvel {

struct ApplicationContext {
    AppIdentity identity;
    WindowConfig window;
    PermissionPolicy permissions;
    const AssetTable *assets = nullptr;
};

class ApplicationContextBuilder {
public:
    // Throws std::runtime_error when the build-time settings do not make a usable context.
    static ApplicationContext build(const QString &startUrl, const AssetTable &assets);
    // The context of this build: its start address and the embedded page set.
    static ApplicationContext buildGenerated();
};

} // namespace quorvel

/*
 * Builds the application context from a start address and an asset table, throwing
 * std::runtime_error at the first problem it finds; buildGenerated feeds it the compiled-in start
 * address and embedded table.
 */
#include "application_context.h"

#include "build_settings.h"

#include <stdexcept>

namespace quorvel {

ApplicationContext ApplicationContextBuilder::build(const QString &startUrl, const AssetTable &assets)
{
    ApplicationContext context;
    // StrictMode makes a malformed address invalid instead of letting QUrl repair it; a relative
    // one such as "login.html" is valid but refused.
    context.window.startUrl = QUrl(startUrl, QUrl::StrictMode);
    if (!context.window.startUrl.isValid() || context.window.startUrl.isRelative())
        throw std::runtime_error("the start address \"" + startUrl.toStdString() + "\" is not an absolute URL");
    for (const AssetEntry &entry : assets.entries()) {
        if (entry.path.empty() || entry.path.front() != '/')
            throw std::runtime_error("the asset table holds an entry without a path from the root");
    }
    // Only a pointer is kept, so the table must outlive the context; embedded() returns a static
    // table, which does.
    context.assets = &assets;
    return context;
}

ApplicationContext ApplicationContextBuilder::buildGenerated()
{
    return build(QString::fromUtf8(build_settings::kStartUrl), AssetTable::embedded());
}

} // namespace quorvel

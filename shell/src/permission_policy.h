// Which origin may use which web feature (camera, location, notifications and the like).
// The own origin is granted what the pages need, which today is nothing; remote origins are
// granted nothing at all.
#pragma once

#include <QSet>
#include <QUrl>
#include <QWebEnginePage>

namespace quorvel {

class PermissionPolicy {
public:
    using Feature = QWebEnginePage::Feature;

    PermissionPolicy() = default;
    explicit PermissionPolicy(QSet<Feature> ownOriginGrants) : m_ownOriginGrants(std::move(ownOriginGrants)) {}

    bool allows(const QUrl &securityOrigin, Feature feature) const;

    // Answers every feature, protocol-handler and file-system request of the page.
    void applyTo(QWebEnginePage *page) const;

private:
    QSet<Feature> m_ownOriginGrants;
};

} // namespace quorvel

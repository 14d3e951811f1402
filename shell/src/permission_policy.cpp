/*
 * allows grants a feature only to the own origin, and only if the feature is in the grant set.
 * applyTo answers each of the page's feature requests through allows and always rejects
 * protocol-handler and file-system requests.
 */
#include "permission_policy.h"

#include "own_origin.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace quorvel {

bool PermissionPolicy::allows(const QUrl &securityOrigin, Feature feature) const
{
    return own_origin::isOwnOrigin(securityOrigin) && m_ownOriginGrants.contains(feature);
}

void PermissionPolicy::applyTo(QWebEnginePage *page) const
{
    // The lambda captures a copy, so the object applyTo was called on need not outlive the page.
    const PermissionPolicy policy = *this;
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page, policy](const QUrl &origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature,
                                                    policy.allows(origin, feature)
                                                        ? QWebEnginePage::PermissionGrantedByUser
                                                        : QWebEnginePage::PermissionDeniedByUser);
                     });
    // With the page as context object, these connections end when the page is destroyed.
    QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                     [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                     [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

} // namespace quorvel

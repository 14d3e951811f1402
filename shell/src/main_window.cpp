/*
 * A main window whose only widget is a web view on the configured start address. The view's page
 * uses the given profile, and the permission policy is connected to it before anything is loaded.
 */
#include "main_window.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace quorvel {

MainWindow::MainWindow(const WindowConfig &config, const PermissionPolicy &permissions,
                       QWebEngineProfile *profile, const QIcon &icon)
    : m_view(new QWebEngineView(this))
{
    setObjectName(config.label);
    setWindowTitle(config.title);
    setWindowIcon(icon);
    resize(config.size);
    setMinimumSize(config.minimumSize);

    // The page is parented to the view and deleted with it; the policy is applied before load so
    // that no request arrives unanswered.
    auto *page = new QWebEnginePage(profile, m_view);
    permissions.applyTo(page);
    m_view->setPage(page);
    setCentralWidget(m_view);
    m_view->load(config.startUrl);
}

} // namespace quorvel

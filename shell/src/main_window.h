// The window `main`: one web view on the start address. No menu of its own.
#pragma once

#include "permission_policy.h"
#include "window_config.h"

#include <QMainWindow>

class QWebEngineProfile;
class QWebEngineView;

namespace quorvel {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const WindowConfig &config, const PermissionPolicy &permissions,
               QWebEngineProfile *profile, const QIcon &icon);

    QWebEngineView *view() const { return m_view; }

private:
    QWebEngineView *m_view;
};

} // namespace quorvel

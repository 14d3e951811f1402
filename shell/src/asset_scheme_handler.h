// Serves the own origin to the web engine from the asset table.
#pragma once

#include "asset_responder.h"

#include <QWebEngineUrlSchemeHandler>

namespace quorvel {

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AssetSchemeHandler(const AssetTable &table, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    AssetResponder m_responder;
};

} // namespace quorvel

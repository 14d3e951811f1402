/*
 * Builds the script that defines window.__QUORVEL__ as a frozen object holding desktop: true and
 * the version. It runs at document creation, in the main world and in every frame, before any page
 * script.
 */
#include "injected_global.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

QWebEngineScript InjectedGlobal::script(const QString &version)
{
    const QJsonObject value{{QStringLiteral("desktop"), true}, {QStringLiteral("version"), version}};
    // The JSON serializer escapes the version, so a quote in it cannot end the object early; JSON
    // text is also a valid JavaScript expression.
    const QString json = QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));

    QWebEngineScript script;
    script.setName(QStringLiteral("quorvel-global"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(
        "Object.defineProperty(window, '__QUORVEL__', "
        "{ value: Object.freeze(%1), writable: false, enumerable: false, configurable: false });")
                             .arg(json));
    return script;
}

} // namespace quorvel

/*
 * Connects the web engine's requests for the own scheme to AssetResponder: a hit is answered with
 * its content type and a buffer holding the body, and a miss fails the request as not found.
 */
#include "asset_scheme_handler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

namespace quorvel {

AssetSchemeHandler::AssetSchemeHandler(const AssetTable &table, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_responder(table)
{
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    std::optional<AssetAnswer> answer = m_responder.answer(job->requestUrl());
    if (!answer) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // With the job as its QObject parent, the buffer is deleted together with the job and stays
    // readable while the engine reads the reply.
    auto *body = new QBuffer(job);
    body->setData(answer->body);
    body->open(QIODevice::ReadOnly);
    job->reply(answer->contentType, body);
}

} // namespace quorvel

/*
 * Ends the program with one line on standard error and status 101. While a ToolkitFatalMessages
 * lives, the toolkit's fatal messages are sent to the same exit with a prefix. The prefix and the
 * previous handler are kept in file-level globals because a message handler is a plain function
 * pointer and carries no state of its own.
 */
#include "fatal_error.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace quorvel {

namespace {

std::string g_toolkitFatalPrefix;
QtMessageHandler g_previousHandler = nullptr;

void handleToolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // stopWithFatalError does not return, so a fatal message never reaches the previous handler or
    // the toolkit's abort.
    if (type == QtFatalMsg) {
        // The toolkit's message may run over several lines; the program's is one.
        const QString line = message.simplified();
        stopWithFatalError(g_toolkitFatalPrefix + line.toStdString());
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
        return;
    }
    // With no earlier handler, the message is formatted with the toolkit's message pattern and
    // printed.
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

} // namespace

void stopWithFatalError(std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    // std::exit does not run destructors of objects on any stack; only static objects are
    // destroyed.
    std::exit(kFatalExitStatus);
}

ToolkitFatalMessages::ToolkitFatalMessages(std::string prefix)
{
    g_toolkitFatalPrefix = std::move(prefix);
    m_previous = qInstallMessageHandler(&handleToolkitMessage);
    g_previousHandler = m_previous;
}

ToolkitFatalMessages::~ToolkitFatalMessages()
{
    // Restores the handler that was active before, and clears the global so a later handler call
    // has none to forward to.
    qInstallMessageHandler(m_previous);
    g_previousHandler = nullptr;
}

} // namespace quorvel

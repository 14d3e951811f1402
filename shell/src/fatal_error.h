// Start-up failures the program cannot go on after: one line on standard error, status 101.
#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>

namespace quorvel {

constexpr int kFatalExitStatus = 101;

[[noreturn]] void stopWithFatalError(std::string_view message);

// While it lives, a fatal message of the toolkit (no display to connect to, no usable
// platform plugin) stops the program through stopWithFatalError as "<prefix><message>"
// instead of aborting it. Other messages are printed as usual.
class ToolkitFatalMessages {
public:
    explicit ToolkitFatalMessages(std::string prefix);
    ~ToolkitFatalMessages();
    ToolkitFatalMessages(const ToolkitFatalMessages &) = delete;
    ToolkitFatalMessages &operator=(const ToolkitFatalMessages &) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace quorvel

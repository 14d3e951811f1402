// Ends the event loop in an orderly way when the system asks the program to stop (SIGTERM
// at logout, SIGINT, SIGHUP), so that the web profile writes out its storage as it does when
// the window is closed.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvel {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);

private:
    static void onSignal(int signal);
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quorvel

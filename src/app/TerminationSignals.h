// TerminationSignals: turns SIGTERM, SIGHUP and SIGINT (logout, shutdown, a
// terminal's Strg+C) into a signal on the interface thread, so that the
// program ends as Strg+Q ends it instead of being cut off.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the handlers could not be installed (the default ones stay).
    bool installed() const { return m_notifier != nullptr; }

signals:
    // One of the signals arrived; `number` says which.
    void requested(int number);

private:
    QSocketNotifier* m_notifier = nullptr;
};

// The host's change notices, gathered for the window: a notice only notes what
// changed (it arrives inside an automation call, which it must not slow), and
// the window is told at the next turn of the event loop, then at most every
// `interval` while changes keep coming, with everything noted meanwhile.
#pragma once

#include "model/host.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

namespace cmhost {

class HostEvents : public QObject, public HostObserver {
    Q_OBJECT
public:
    explicit HostEvents(std::shared_ptr<Host> host, QObject *parent = nullptr);
    ~HostEvents() override;

    // The contact whose history and attachments are shown: notices of records
    // for other contacts are not passed on.
    void setShownContact(const QString &id) { shown_ = id; }
    // Passes on what is pending now (before the window acts on its own view).
    void flush();

    static constexpr int interval = 100; // ms

    void hostChanged(Change what, const QString &contact) override;

signals:
    // What changed since the last time (several Change flags at once), and
    // the contacts whose fields or holds changed ("" among them when a
    // change named no contact).
    void changed(cmhost::Change what, const QSet<QString> &contacts);

private:
    void deliver();

    std::shared_ptr<Host> host_;
    QString shown_;
    unsigned pending_ = 0;
    QSet<QString> contacts_;
    QTimer timer_;
    QElapsedTimer sinceDelivery_;
};

} // namespace cmhost

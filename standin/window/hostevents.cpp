#include "window/hostevents.h"

#include <algorithm>

namespace cmhost {

HostEvents::HostEvents(std::shared_ptr<Host> host, QObject *parent) : QObject(parent), host_(std::move(host))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HostEvents::deliver);
    host_->addObserver(this);
}

HostEvents::~HostEvents()
{
    host_->removeObserver(this);
}

void HostEvents::hostChanged(Change what, const QString &contact)
{
    // Records of contacts that are not shown change nothing in the window
    // (no contact: another desktop's changes, of any contact).
    if (any(what, Change::History | Change::Attachment) && !contact.isEmpty() && contact != shown_)
        what = Change(unsigned(what) & ~unsigned(Change::History | Change::Attachment));
    if (unsigned(what) == 0)
        return;
    if (any(what, Change::Contact | Change::Locks))
        contacts_.insert(contact);
    const bool first = pending_ == 0;
    pending_ |= unsigned(what);
    if (!first || timer_.isActive())
        return;
    // Right away after a quiet spell; otherwise once the interval since the
    // last delivery is over.
    const qint64 since = sinceDelivery_.isValid() ? sinceDelivery_.elapsed() : qint64(interval);
    timer_.start(int(std::max<qint64>(0, interval - since)));
}

void HostEvents::flush()
{
    timer_.stop();
    deliver();
}

void HostEvents::deliver()
{
    if (pending_ == 0)
        return;
    const auto what = Change(pending_);
    const QSet<QString> contacts = std::move(contacts_);
    pending_ = 0;
    contacts_.clear();
    sinceDelivery_.start();
    emit changed(what, contacts);
}

} // namespace cmhost

/*
 * Lets a program register with another process over D-Bus and hear its close request through an
 * event sink. Calls by name are mapped to dispatch IDs, and invokeId checks the argument count
 * before it calls the bus. A successful registration stores the host's unique name and connects
 * its signal to a receiver object, which passes each request through a weak pointer to raiseClose
 * and so to the sink. A positive registration number marks that state; acknowledging and tearing
 * down both depend on it.
 */
#include "automation/dbus/eventcontrol.h"

#include "automation/dbus/protocol.h"
#include "automation/error.h"
#include "automation/text.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>

#include <cctype>

namespace automation::dbus {

using namespace protocol;

namespace {

// Ignores case for ASCII letters only, so "ISRUNNING" matches "IsRunning"; other characters must
// be identical.
bool sameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The test against 128 also keeps the argument within the range std::tolower accepts; a
        // larger value would be undefined behaviour.
        const char16_t x = a[i] < 128 ? char16_t(std::tolower(int(a[i]))) : a[i];
        const char16_t y = b[i] < 128 ? char16_t(std::tolower(int(b[i]))) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Receives the contact manager's signal; lives in the event loop's thread,
// so QtDBus delivers the signal to it as a posted event, never inside a call.
class CloseReceiver : public QObject {
    Q_OBJECT
public:
    // Set before the signal is connected, and tested in the slot because calling an empty
    // std::function throws.
    std::function<void(int)> onClose;
public slots:
    void closeRequested(int reason)
    {
        if (onClose)
            onClose(reason);
    }
};

class EventControl : public Dispatch, public std::enable_shared_from_this<EventControl> {
public:
    EventControl(const QDBusConnection &bus, const QString &service) : bus_(bus), service_(service) {}

    ~EventControl() override
    {
        if (!QCoreApplication::instance())
            return; // the process is ending; leaving the bus unregisters it
        // Must come before registration_ or host_ change, since it needs both. A close request
        // that is already posted finds the weak pointer expired and does nothing.
        disconnectSignal();
        if (receiver_)
            receiver_->deleteLater(); // it may be inside its own slot
        // Sent without waiting for a reply, so dropping the control does not block on the host.
        if (registration_ > 0) {
            QDBusMessage m =
                QDBusMessage::createMethodCall(host_, QLatin1String(controlPath),
                                               QLatin1String(controlInterface), QStringLiteral("Unregister"));
            m.setAutoStartService(false);
            bus_.send(m);
        }
    }

    Variant invoke(std::u16string_view member, CallKind kind, std::vector<Variant> &args) override
    {
        // A property put is refused before the name is looked at; the other call kinds are treated
        // alike.
        if (kind == CallKind::PropertyPut)
            raise(err::MemberNotFound);
        if (sameName(member, u"Register"))
            return invokeId(1, args);
        if (sameName(member, u"AcknowledgeClose"))
            return invokeId(2, args);
        if (sameName(member, u"IsRunning"))
            return invokeId(3, args);
        raise(err::UnknownName);
    }

    Variant invokeId(std::int32_t dispId, std::vector<Variant> &args) override
    {
        switch (dispId) {
        case 1:
            if (args.size() != 1)
                raise(err::BadParamCount);
            return Variant::int32(registerWithHost(args[0].toInt32()));
        case 2:
            if (!args.empty())
                raise(err::BadParamCount);
            acknowledge();
            return {};
        case 3:
            if (!args.empty())
                raise(err::BadParamCount);
            return Variant::boolean(isRunning());
        default:
            raise(err::MemberNotFound);
        }
    }

    // May be called before or after Register, because raiseClose reads the sink when a request
    // arrives.
    void setEventSink(EventSink sink) override { sink_ = std::move(sink); }

private:
    bool isRunning() const
    {
        // The interface pointer is null without a bus connection, which counts as not running. The
        // well-known name is asked for, so a host that has given it up but is still winding down
        // also counts as not running.
        auto *iface = bus_.interface();
        return iface && iface->isServiceRegistered(service_).value();
    }

    std::int32_t registerWithHost(std::int32_t flags)
    {
        // A repeated Register returns the number already held; its flags are not sent.
        if (registration_ > 0)
            return registration_;
        if (!bus_.isConnected())
            return 0;
        QDBusMessage m =
            QDBusMessage::createMethodCall(service_, QLatin1String(controlPath),
                                           QLatin1String(controlInterface), QStringLiteral("Register"));
        // Without this the bus could start the host merely because someone tried to register.
        m.setAutoStartService(false);
        m.setArguments({int(flags)});
        const QDBusMessage reply = bus_.call(m, QDBus::Block);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // Both errors mean that nobody owns the name, which gives 0; any other failure gives
            // -1.
            const auto type = QDBusError(reply).type();
            const bool absent =
                type == QDBusError::ServiceUnknown ||
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
            return absent ? 0 : -1;
        }
        const QVariantList out = reply.arguments();
        // The type is compared exactly, so a string "5" is refused rather than converted. Numbers
        // below 1 are refused because 0 stands for no registration here.
        if (out.size() != 1 || out.at(0).metaType() != QMetaType::fromType<int>() || out.at(0).toInt() < 1)
            return -1;
        host_ = reply.service();
        // A receiver left by an attempt that did not finish is used again.
        if (!receiver_) {
            receiver_ = new CloseReceiver;
            // A strong pointer here would form a cycle: the receiver is deleted only by this
            // object's destructor, which would then never run.
            std::weak_ptr<EventControl> weak = weak_from_this();
            receiver_->onClose = [weak](int reason) {
                if (auto self = weak.lock())
                    self->raiseClose(reason);
            };
        }
        // By the unique name: the signal comes after the contact manager has
        // given up its well-known name.
        if (!bus_.connect(host_, QLatin1String(controlPath), QLatin1String(controlInterface),
                          QLatin1String(closeSignal), receiver_, SLOT(closeRequested(int))))
            return -1;
        registration_ = out.at(0).toInt();
        return registration_;
    }

    void disconnectSignal()
    {
        if (receiver_ && registration_ > 0)
            bus_.disconnect(host_, QLatin1String(controlPath), QLatin1String(controlInterface),
                            QLatin1String(closeSignal), receiver_, SLOT(closeRequested(int)));
    }

    void acknowledge()
    {
        // Until a registration succeeds, the well-known name is the only address to use.
        const QString target = registration_ > 0 ? host_ : service_;
        QDBusMessage m = QDBusMessage::createMethodCall(target, QLatin1String(controlPath),
                                                        QLatin1String(controlInterface),
                                                        QStringLiteral("AcknowledgeClose"));
        m.setAutoStartService(false);
        const QDBusMessage reply = bus_.call(m, QDBus::Block);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
        // A contact manager that has already gone needs no acknowledgement.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return;
        // These errors also mean that the host or the bus has gone, possibly before it could
        // reply. They are swallowed here because raiseFromReply would turn them into a
        // server-unavailable error.
        switch (QDBusError(reply).type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::NoReply:
        case QDBusError::Disconnected:
            return;
        default:
            raiseFromReply(reply);
        }
    }

    void raiseClose(int reason)
    {
        // Copied: the handler may disconnect the sink or drop this control.
        EventSink sink = sink_;
        auto keep = shared_from_this();
        if (!sink)
            return;
        std::vector<Variant> args{Variant::int32(reason)};
        // Nothing may leave an event handler into the event loop.
        try {
            sink(u"OnActUserWantsToClose", args);
        } catch (const std::exception &e) {
            qCritical("OnActUserWantsToClose: uncaught failure: %s", e.what());
        } catch (...) {
            qCritical("OnActUserWantsToClose: uncaught failure");
        }
    }

    QDBusConnection bus_;
    QString service_;
    QString host_;
    // Has no Qt parent; this object owns it and releases it with deleteLater.
    CloseReceiver *receiver_ = nullptr;
    // Above 0 only once host_ is set and the signal is connected.
    std::int32_t registration_ = 0;
    EventSink sink_;
};

} // namespace

// The control must be held by a shared_ptr: with any other ownership weak_from_this is empty and
// close requests would be lost.
std::shared_ptr<Dispatch> makeEventControl(const QDBusConnection &bus, const QString &service)
{
    return std::make_shared<EventControl>(bus, service);
}

} // namespace automation::dbus

#include "eventcontrol.moc"

// cmhost ctl: what the running contact manager's user does by hand, sent to it
// over its control interface on the session bus.
#include "cli/command.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdint>

namespace cmhost {

namespace {

// Calls `method` of the running contact manager's control interface; prints
// what Status returns.
int control(const QString &method, const QVariantList &callArgs = {})
{
    // Each ctl action ends here with one blocking call: the caller checks its words first, and
    // this turns the reply into an exit code. A missing bus gets its own message, as the call
    // below could not tell it from a missing contact manager.
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return failure(QStringLiteral("cannot connect to the session bus"));
    QDBusMessage m = QDBusMessage::createMethodCall(
        QLatin1String(automation::dbus::serviceName), QLatin1String(automation::dbus::protocol::controlPath),
        QLatin1String(automation::dbus::protocol::controlInterface), method);
    // Keeps the bus from launching a service that is registered for this name. The command is
    // meant for a contact manager that runs already, and a started one would hide the "no contact
    // manager is running" answer.
    m.setAutoStartService(false);
    // The C++ type of each QVariant decides the D-Bus type sent: a QString goes as a string, an
    // int as a 32-bit integer, a QStringList as an array of strings. Changing a type at a caller
    // changes the signature of the call.
    m.setArguments(callArgs);
    // Block waits for the reply without running an event loop, which suits a command that has
    // nothing else to do. A failed call comes back as a message of another type, not as an
    // exception.
    const QDBusMessage reply = bus.call(m, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Both names mean that nobody owns the service name, so they share one plain message.
        // Other errors, such as a refusal by the contact manager itself, are passed on in their
        // own words.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return failure(QStringLiteral("no contact manager is running"));
        return failure(reply.errorMessage());
    }
    // value(0) gives an invalid QVariant when the reply has no arguments, so an empty line is
    // printed then instead of an index running out of range.
    if (method == QLatin1String("Status"))
        out() << reply.arguments().value(0).toString() << '\n';
    return 0;
}

// The one argument of `ctl ACTION WHAT`.
QString one(const Invocation &in, const QString &action, const QString &what)
{
    // Checked by throwing, so that callers can use the result directly inside the argument list of
    // control(): the exception leaves before any message is sent.
    if (in.arguments().size() != 1)
        throw UsageError{QStringLiteral("ctl %1 takes one %2").arg(action, what)};
    return in.arguments().at(0);
}

// For actions without arguments. It has to run before control(), since a stray word should stop
// the action and not be ignored after it took effect.
void none(const Invocation &in, const QString &action)
{
    if (!in.arguments().isEmpty())
        throw UsageError{QStringLiteral("ctl %1 takes nothing more").arg(action)};
}

int lookup(const Invocation &in)
{
    const bool all = in.flag(QStringLiteral("all"));
    // One comparison refuses both wrong forms. With --all and an ID both sides are true; with
    // neither both are false. Only --all alone (true, false) or IDs alone (false, true) get past
    // it.
    if (all == !in.arguments().isEmpty())
        throw UsageError{QStringLiteral("ctl lookup takes contact IDs or --all")};
    if (all)
        return control(QStringLiteral("LookupAll"));
    // The whole list becomes a single argument, an array of strings. Spreading the IDs over the
    // QVariantList would send one argument for each ID instead.
    return control(QStringLiteral("SetLookup"), QVariantList{in.arguments()});
}

// Takes the error number in the forms people write it in, signed or unsigned, decimal or
// hexadecimal, and sends it as the signed 32-bit integer with the same bits.
int fail(const Invocation &in)
{
    const QStringList &args = in.arguments();
    if (args.size() != 3)
        throw UsageError{QStringLiteral("ctl fail takes MEMBER NUMBER DESCRIPTION")};
    bool ok = false;
    const QString n = args.at(1);
    // Parsed as 64 bits so that the unsigned upper half fits as well: 0x80004005 is read as
    // 2147500037, which a 32-bit signed parse would reject. The prefix is cut off first and may be
    // 0x or 0X.
    const qint64 number = n.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                              ? n.mid(2).toLongLong(&ok, 16)
                              : n.toLongLong(&ok, 10);
    // The range runs from the lowest signed to the highest unsigned 32-bit value, so -1 and
    // 4294967295 are both accepted, and 4294967296 is not.
    if (!ok || number < INT32_MIN || number > qint64(UINT32_MAX))
        throw UsageError{
            QStringLiteral("NUMBER must be a 32-bit number (decimal or 0x...), not \"%1\"").arg(n)};
    if (args.at(0).isEmpty())
        throw UsageError{QStringLiteral("MEMBER cannot be empty")};
    // The mask and the two casts keep the low 32 bits and reread them as signed: 2147500037
    // becomes -2147467259, and both 4294967295 and -1 become -1. DESCRIPTION may be empty, unlike
    // MEMBER.
    return control(
        QStringLiteral("Fail"),
        QVariantList{args.at(0), int(std::int32_t(std::uint32_t(number & 0xFFFFFFFF))), args.at(2)});
}

} // namespace

// Each action carries its own run function; the short ones are lambdas that check their words and
// call control(), while lookup and fail have functions of their own above.
Command ctlCommand()
{
    return {
        .name = QStringLiteral("ctl"),
        .summary = QStringLiteral("Does on the running contact manager what its user does by hand."),
        .description = QStringLiteral(
            "Acts on the contact manager that `cmhost serve` runs on this session bus, as its user would in "
            "its window: the contact shown, the lookup, another user's edit, closing it. It fails (exit code "
            "1) when no contact manager is running."),
        .actions =
            {
                {.name = QStringLiteral("current"),
                 .forms = {QStringLiteral("ID")},
                 .summary = QStringLiteral("Shows the contact ID, which must be in the current lookup."),
                 .run =
                     [](const Invocation &in) {
                         return control(
                             QStringLiteral("SetCurrent"),
                             QVariantList{one(in, QStringLiteral("current"), QStringLiteral("ID"))});
                     }},
                {.name = QStringLiteral("lookup"),
                 .forms = {QStringLiteral("ID..."), QStringLiteral("--all")},
                 .summary =
                     QStringLiteral("Makes those contacts (in the database's order) or all contacts the "
                                    "current lookup; the former one is kept for LookupPrevious."),
                 .options = {{QStringLiteral("all"), QStringLiteral("Looks up all contacts.")}},
                 .run = lookup},
                {.name = QStringLiteral("view-type"),
                 .forms = {QStringLiteral("N")},
                 .summary = QStringLiteral("Sets the type of the active view (1 is a contact view)."),
                 .argumentsOnly = true,
                 .run =
                     [](const Invocation &in) {
                         // The bounds are those of a signed 16-bit integer, so negative types are
                         // accepted too. one() runs first and settles that there is exactly one
                         // word to convert.
                         return control(
                             QStringLiteral("SetViewType"),
                             QVariantList{toNumber(one(in, QStringLiteral("view-type"), QStringLiteral("N")),
                                                   QStringLiteral("the view type"), -32768, 32767)});
                     }},
                {.name = QStringLiteral("lock"),
                 .forms = {QStringLiteral("ID")},
                 .summary = QStringLiteral("Another user starts editing the contact ID."),
                 .run =
                     [](const Invocation &in) {
                         return control(QStringLiteral("Lock"),
                                        QVariantList{one(in, QStringLiteral("lock"), QStringLiteral("ID"))});
                     }},
                {.name = QStringLiteral("unlock"),
                 .forms = {QStringLiteral("ID")},
                 .summary = QStringLiteral("That user stops editing it."),
                 .run =
                     [](const Invocation &in) {
                         return control(
                             QStringLiteral("Unlock"),
                             QVariantList{one(in, QStringLiteral("unlock"), QStringLiteral("ID"))});
                     }},
                {.name = QStringLiteral("close"),
                 .summary = QStringLiteral("Closes the contact manager as its user would: the programs "
                                           "registered with it are asked first."),
                 .run =
                     [](const Invocation &in) {
                         // Must come first: `ctl close now` is then a usage error, and the contact
                         // manager stays open.
                         none(in, QStringLiteral("close"));
                         return control(QStringLiteral("Close"));
                     }},
                {.name = QStringLiteral("fail"),
                 .forms = {QStringLiteral("MEMBER NUMBER DESCRIPTION")},
                 .summary = QStringLiteral("The next call of MEMBER (on any object, in any case) fails with "
                                           "NUMBER (decimal or 0x...) and DESCRIPTION; only where the "
                                           "contact manager was started with --allow-failures."),
                 .argumentsOnly = true,
                 .run = fail},
                {.name = QStringLiteral("status"),
                 .summary = QStringLiteral("Prints the contact manager's state as JSON: its database, user, "
                                           "current contact, lookup, locks and the programs it serves."),
                 .run =
                     [](const Invocation &in) {
                         none(in, QStringLiteral("status"));
                         return control(QStringLiteral("Status"));
                     }},
            },
    };
}

} // namespace cmhost

/*
 * Picks the display's name out of the environment and keeps Qt's messages in a queue until the
 * GUI's start is known to have worked. The guard's constructor installs holdMessage as Qt's
 * handler; its destructor puts the earlier handler back and replays the queue in order. A fatal
 * message in between prints one line and ends the process instead. Handler and guard share
 * file-level variables because Qt takes a plain function pointer, which carries no object.
 */
#include "cmdline/display.h"

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace cmdline {

QString namedDisplay()
{
    // The first non-empty variable wins; one that is set but empty is passed over.
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

namespace {

// The log context holds bare pointers it doesn't own, so the texts are copied to outlast the
// handler's call.
struct Held {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString message;
};

// The guard's state; one guard at a time, on the thread that starts the GUI.
QtMessageHandler previous = nullptr;
QString guardProgram, guardHint;
QList<Held> held;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        held.append({type, context.file, context.function, context.category, context.line, message});
        return;
    }
    // The reason: what the platform plugin said first ("could not connect to
    // display :9"), else Qt's own report's first line.
    QString reason = message.section(QLatin1Char('\n'), 0, 0);
    for (const auto &h : held)
        if (h.category.startsWith("qt.qpa")) {
            reason = h.message.section(QLatin1Char('\n'), 0, 0);
            break;
        }
    const QByteArray line = QStringLiteral("%1: cannot open the display %2 (%3); %4\n")
                                .arg(guardProgram, namedDisplay(), reason.trimmed(), guardHint)
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    // Skips destructors and exit handlers, hence the flush above; the held messages are dropped.
    std::_Exit(1);
}

} // namespace

DisplayGuard::DisplayGuard(const QString &program, const QString &hint)
{
    guardProgram = program;
    guardHint = hint;
    held.clear();
    previous = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard()
{
    // Restored before the replay, or each message would return to holdMessage and be queued again.
    qInstallMessageHandler(previous);
    const QList<Held> messages = std::exchange(held, {});
    for (const auto &h : messages) {
        const QMessageLogContext context(h.file.isNull() ? nullptr : h.file.constData(), h.line,
                                         h.function.isNull() ? nullptr : h.function.constData(),
                                         h.category.isNull() ? nullptr : h.category.constData());
        if (previous)
            previous(h.type, context, h.message);
        else
            qt_message_output(h.type, context, h.message);
    }
}

} // namespace cmdline

/*
 * Connects to the running contact manager, keeps the resulting objects in public members for the
 * windows to use, and decides how a failure ends the program. start() runs Main through runEvent,
 * so there are two nets: Main's own handler answers automation errors with the no-database
 * message, and runEvent reports whatever still escapes. Main sets intResBase before anything else
 * because text() adds it to each key.
 */
#include "app/Module1.h"

#include "automation/qt/convert.h"

#include <exception>

namespace app {

using automation::AutomationError;
using automation::Text;
using platform::MessageBox;

Module1::Module1(automation::ObjectFactory &factory, platform::Services &services,
                 const texts::StringTable &table)
    : factory(factory), services(services), table_(table),
      reporter_(*this, services.messageBox, services.facts, QStringLiteral("Module1"))
{
}

Module1::~Module1() = default;

QString Module1::text(std::int16_t k) const
{
    // With the base at 100, text(42) looks up entry 142 and text(64) entry 164.
    return texts::lookup(table_, intResBase, k);
}

void Module1::Main()
{
    // (6590)
    intResBase = 100;
    texts::Procedure p(reporter_, QStringLiteral("Main"), 6770);

    // The one exit for a database that is not open and for every failure below.
    auto noDatabase = [&] {
        p.step(6770);
        services.messageBox.show(text(42) + QStringLiteral(" ") + title() + QStringLiteral("!"),
                                 MessageBox::Buttons::Ok, title());
        p.step(6780);
        services.programEnd.endNow();
    };

    p.run(
        6600,
        [&] {
            p.step(6610);
            if (services.singleInstance.anotherRunning()) {
                p.step(6620);
                services.messageBox.show(text(64), MessageBox::Buttons::Ok, title());
                p.step(6630);
                // endNow does not return, so a second instance never goes on to connect below.
                services.programEnd.endNow();
            }
            p.step(6650);
            objActApp = factory.create(u"ACTOLE.APPOBJECT");
            p.step(6660);
            objActApp.call(u"OpenFile", Text(u""));
            p.step(6670);
            objViews = objActApp.getObject(u"Views");
            p.step(6680);
            // The database object is created only after this check; a closed database ends the
            // program with the same message as a failed call.
            if (!objActApp.get(u"IsDBOpen").toTruth()) {
                noDatabase();
                return;
            }
            p.step(6710);
            objActDB = factory.create(u"ACTOLE.DATABASE");
            p.step(6720);
            objActDB.call(u"OpenEx", Text(u""));
            p.step(6730);
            objContact = objActDB.getObject(u"Contact");
            p.step(6740);
            objFields = objContact.getObject(u"Fields");
            p.step(6750);
            // An empty std::function would throw when called, so Main can also run without a
            // window set.
            if (showMainForm)
                showMainForm(*this);
        },
        [&](const AutomationError &) { noDatabase(); });
}

void Module1::start()
{
    runEvent([this] { Main(); });
}

QString uncaughtFailurePrompt(const AutomationError &failure)
{
    // Run-time error '-2147023174 (800706ba)':
    //
    // The RPC server is unavailable.
    const std::int32_t n = failure.number();
    // Negative numbers also get their unsigned form in eight hex digits: -2147023174 becomes
    // "-2147023174 (800706ba)", while 53 stays "53".
    QString number = QString::number(n);
    if (n < 0)
        number += QStringLiteral(" (") +
                  QStringLiteral("%1").arg(static_cast<std::uint32_t>(n), 8, 16, QLatin1Char('0')) +
                  QStringLiteral(")");
    // The failure's own text comes first, then the standard one for its number, then a generic
    // sentence chosen by sign.
    QString description = automation::qs(failure.description());
    if (description.isEmpty())
        description = automation::qs(automation::standardDescription(n));
    if (description.isEmpty())
        description = n < 0 ? QStringLiteral("Automation error")
                            : QStringLiteral("Application-defined or object-defined error");
    return QStringLiteral("Run-time error '") + number + QStringLiteral("':\n\n") + description;
}

void Module1::uncaughtFailure(const AutomationError &failure)
{
    // Showing the box can itself raise an automation error; it is swallowed here so that endNow
    // below is still reached.
    try {
        services.messageBox.show(uncaughtFailurePrompt(failure), MessageBox::Buttons::Ok, title());
    } catch (const AutomationError &) {
        // Nothing more can be shown; the program still ends.
    }
    services.programEnd.endNow(1);
    std::terminate(); // endNow never returns
}

void Module1::runEvent(const std::function<void()> &handler)
{
    // Two levels are needed because uncaughtFailure runs inside the inner catch blocks: a
    // ProgramEnded thrown from there passes by the sibling handlers and only the outer try can
    // stop it.
    try {
        try {
            handler();
        } catch (const platform::ProgramEnded &) {
            // Rethrown first, or the catch-all handlers below could report a normal end as an
            // internal error.
            throw;
        } catch (const AutomationError &failure) {
            uncaughtFailure(failure);
        } catch (const std::exception &e) {
            // A fault of the program itself: reported the same way, never
            // left to the window system's event loop.
            uncaughtFailure(
                AutomationError(automation::err::InternalError,
                                u"Internal error: " + automation::us(QString::fromLocal8Bit(e.what()))));
        } catch (...) {
            uncaughtFailure(AutomationError(automation::err::InternalError, u"Internal error"));
        }
    } catch (const platform::ProgramEnded &) {
        // A test's end of the program: nothing after it runs.
    }
}

} // namespace app

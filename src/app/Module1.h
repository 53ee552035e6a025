// The start-up module: the text base, the connection objects of the running
// contact manager, the restart flag, and Main, the program's entry point.
#pragma once

#include "automation/dispatch.h"
#include "automation/factory.h"
#include "platform/services.h"
#include "texts/failure.h"
#include "texts/texttable.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace ui {
class frmMain;
}

namespace app {

class Module1 : public texts::TextSource {
public:
    Module1(automation::ObjectFactory &factory, platform::Services &services,
            const texts::StringTable &table = texts::StringTable::builtIn());
    ~Module1() override;
    Module1(const Module1 &) = delete;
    Module1 &operator=(const Module1 &) = delete;

    // The program's entry point: connects to the running contact manager and
    // shows the main window, or ends the program with a message.
    void Main();

    // Main as the program starts it: whatever Main does not catch itself (a
    // fault of the program, a failure of Main's own message) gets the standard
    // report of an uncaught failure and ends the program, as in every event;
    // nothing reaches main() to abort the process unseen.
    void start();

    // text(k): entry intResBase + k of the string table.
    QString text(std::int16_t k) const override;

    // The application title, "Quorvane".
    QString title() const { return services.facts.title(); }

    // Runs an event handler of a window. A failure that no procedure's handler
    // caught gets the standard report of an uncaught failure (one message box
    // with its number and description) and ends the program; nothing escapes
    // into the window system's event loop. In tests, ending the program stops
    // the handler here.
    void runEvent(const std::function<void()> &handler);

    // Shows an uncaught failure: the standard report, then the end of the program.
    [[noreturn]] void uncaughtFailure(const automation::AutomationError &failure);

    // --- Module-level state ---------------------------------------------------
    std::int16_t intResBase = 0;
    automation::Object objActApp;
    automation::Object objViews;
    automation::Object objActDB;
    automation::Object objContact;
    automation::Object objFields;
    std::int16_t blnRestartAct = automation::False16;

    automation::ObjectFactory &factory;
    platform::Services &services;

    // How step 6750 shows the main window (modeless; its load runs first).
    // The program sets it to create the real window; a failure raised by it
    // goes to Main's handler.
    std::function<void(Module1 &)> showMainForm;

    // The loaded main window's procedures, while it is loaded.
    ui::frmMain *frmMain = nullptr;

private:
    const texts::StringTable &table_;
    texts::FailureReporter reporter_;
};

// The text of the standard report of an uncaught failure.
QString uncaughtFailurePrompt(const automation::AutomationError &failure);

} // namespace app

/*
 * Sets up the program under test: tapped factories and fakes first, then Main, then the main
 * window over in-memory controls filled as its load would. Without a connection the form stays
 * null, so connected() must hold before pressOK is called.
 */
#include "program.h"

#include "automation/qt/convert.h"

namespace testing {

using ui::Ctl;

Program::Program(const QString &programFolder)
{
    registerTappedTransport(factory, transport, tap);
    fakes.facts.programFolder = programFolder;
    const QDateTime now = QDateTime::currentDateTime();
    fakes.clock.moment = now;
    module = std::make_unique<app::Module1>(factory, fakes.services);
    module->Main();
    if (!module->objContact)
        return;
    form = std::make_unique<ui::frmMain>(*module, controls);

    // What the window's load leaves: the lookup snapshot saved, the activity
    // list with "Call", the date and time of now, the record managers listed
    // with the first one selected.
    module->objActApp.call(u"SaveCurrentLookup", automation::Text(form->lookupSnapshotPath()));
    // Cleared before the list is filled, so selecting the first row runs no handler.
    controls.onActivitySelected = nullptr;
    for (std::int16_t k : {23, 24, 25, 26, 27, 28, 65, 29})
        controls.addItem(Ctl::lstActivities, module->text(k));
    controls.selectIndex(Ctl::lstActivities, 0);
    const int users = module->objActDB.getObject(u"Users").get(u"Count").toInt32();
    for (int i = 1; i <= users; ++i)
        controls.addItem(Ctl::lstManager, QStringLiteral("User %1").arg(i));
    controls.selectIndex(Ctl::lstManager, users > 0 ? 0 : -1);
    controls.date = now.date();
    controls.time = QTime(now.time().hour(), now.time().minute(), now.time().second());
    // Calls made during setup are dropped, so the first call a test causes is number 1.
    tap->calls = 0;
}

Program::~Program()
{
    form.reset();
}

void Program::chooseActivity(const QString &name, int result)
{
    controls.selectText(Ctl::lstActivities, name);
    if (result >= 0)
        controls.choose(ui::optResult(result));
}

bool Program::pressOK()
{
    // Comparing with the count before the press keeps an earlier end from being taken for this
    // one: 0 to 1 gives true, 1 to 1 false.
    const int before = fakes.programEnd.ended;
    module->runEvent([this] { form->cmdOK_Click(); });
    return fakes.programEnd.ended > before;
}

} // namespace testing

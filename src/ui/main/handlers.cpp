// The main window's small handlers: the captions beside the option buttons
// choose them, "Regarding :" focuses the regarding box, the web link opens the
// maker's site, Cancel unloads the window.
#include "ui/main/frmMain.h"

#include "app/Module1.h"
#include "automation/qt/convert.h"
#include "texts/maker.h"

namespace ui {

// The caption is a widget of its own, separate from its option button, so a click on it has to be
// passed on here. choose() also un-chooses the other options of the group.
void frmMain::Label1_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("Label1_Click"), 3220);
    p.run(3190, [&] {
        p.step(3200);
        ui_.choose(Ctl::optContact);
    });
}

void frmMain::Label2_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("Label2_Click"), 3270);
    p.run(3240, [&] {
        p.step(3250);
        ui_.choose(Ctl::optLookup);
    });
}

void frmMain::Label3_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("Label3_Click"), 3320);
    p.run(3290, [&] {
        p.step(3300);
        ui_.choose(Ctl::optAll);
    });
}

void frmMain::Label4_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("Label4_Click"), 3370);
    p.run(3340, [&] {
        p.step(3350);
        ui_.setFocus(Ctl::txtRegarding);
    });
}

void frmMain::lblLink_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("lblLink_Click"), 3420);
    p.run(3390, [&] {
        p.step(3400);
        m_.services.shell.open(QString::fromUtf16(maker::webAddress), m_.services.facts.folder());
    });
}

void frmMain::lblResult_Click(std::int16_t Index)
{
    texts::Procedure p(reporter_, QStringLiteral("lblResult_Click"), 3470);
    p.run(3440, [&] {
        p.step(3450);
        // The check must come before optResult(), which only adds Index to an enum value: 4 would
        // give lblResult0 and -1 would give optAll, so a wrong index would reach an unrelated
        // control instead of failing.
        if (Index < 0 || Index > 3)
            automation::raise(340, u"Control array element '" + automation::us(QString::number(Index)) +
                                       u"' doesn't exist");
        ui_.choose(optResult(Index));
    });
}

void frmMain::cmdCancel_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("cmdCancel_Click"), 5360);
    p.run(5330, [&] {
        p.step(5340);
        // Unload closes the window only if Form_Unload leaves Cancel at 0; otherwise the window
        // stays open and the click has no further effect here.
        Unload();
    });
}

} // namespace ui

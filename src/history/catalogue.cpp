#include "history/catalogue.h"

#include "app/Module1.h"
#include "texts/failure.h"
#include "ui/main/frmMain.h"

namespace history {

using ui::Ctl;

namespace {

// A comparison's outcome as a 16-bit truth value: -1 when it holds, 0 otherwise.
constexpr std::int16_t truth(bool holds)
{
    return holds ? std::int16_t(-1) : std::int16_t(0);
}

} // namespace

void lookupActivity(ui::frmMain &form, texts::Procedure &p)
{
    app::Module1 &m = form.module();
    ui::MainWindowControls &ui = form.controls();

    for (const CatalogueTest &t : catalogue) {
        p.step(t.label);
        // The type's name is read from the table for every test, as is the list's text.
        std::int16_t holds = truth(ui.text(Ctl::lstActivities) == m.text(t.activity));
        if (t.result >= 0)
            holds = std::int16_t(holds & ui.value(ui::optResult(t.result)));
        if (holds == 0)
            continue;

        p.step(t.label + 10);
        form.strHistType = QString::fromUtf16(t.histType);
        if (t.sysField) {
            p.step(t.label + 20);
            form.strSysField = QString::fromUtf16(t.sysField);
            continue;
        }
        // Received call: the setting is read anew at every recording, so a
        // change made in the settings dialog applies to the next one.
        p.step(2010);
        const QString setting =
            m.services.settings.get(m.title(), QStringLiteral("Received Calls"), QStringLiteral("Value"));
        p.step(2020);
        if (setting == QLatin1String("1")) {
            p.step(2030);
            form.strSysField = QString::fromUtf16(receivedCallField);
        } else {
            p.step(2050);
            form.strSysField.clear();
        }
    }
}

} // namespace history

#include "ui/main/frmMain.h"

#include "app/Module1.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ui {

frmMain::frmMain(app::Module1 &module, MainWindowControls &controls)
    : m_(module), ui_(controls), box_(module.services.messageBox),
      reporter_(module, box_, module.services.facts, QStringLiteral("frmMain")), walk_(controls)
{
    // The contact manager's event control is part of the window, as a control is.
    ActEvent1 = m_.factory.create(u"ACTEVENTLib.ActEvent");
    ActEvent1.ptr()->setEventSink([this](std::u16string_view event, std::vector<automation::Variant> &args) {
        if (event != u"OnActUserWantsToClose")
            return;
        // In the middle of a walk: the walk stops after the contact in hand,
        // and the record command answers the request then.
        if (walking()) {
            heldCloseRequest_ = args;
            walk_.requestStop();
            return;
        }
        m_.runEvent([&] { ActEvent1_OnActUserWantsToClose(args); });
    });
    m_.frmMain = this;
}

frmMain::~frmMain()
{
    if (ActEvent1)
        ActEvent1.ptr()->setEventSink({});
    if (m_.frmMain == this)
        m_.frmMain = nullptr;
}

QString frmMain::text(std::int16_t k) const
{
    return m_.text(k);
}

void frmMain::Unload()
{
    std::int16_t Cancel = 0;
    Form_Unload(Cancel);
    if (Cancel == 0)
        ui_.closeWindow();
}

QString frmMain::lookupSnapshotPath() const
{
    if (lookupSnapshotPath_.isEmpty()) {
        QString folder = m_.services.facts.folder();
        const QFileInfo info(folder);
        if (info.isDir() && !info.isWritable()) {
            // An installed program's folder belongs to the system: the contact
            // manager could not write the snapshot there.
            folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QLatin1Char('/') + m_.services.facts.title();
            QDir().mkpath(folder);
            folder = QDir::toNativeSeparators(folder);
        }
        lookupSnapshotPath_ = folder + QDir::separator() + QStringLiteral("~currentLU.lku");
    }
    return lookupSnapshotPath_;
}

} // namespace ui

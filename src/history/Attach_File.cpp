// The attachment distribution, and the Browse button that picks its file.
#include "app/Module1.h"
#include "automation/qt/convert.h"
#include "history/values.h"
#include "ui/main/frmMain.h"

namespace ui {

using automation::I2;
using automation::qs;
using automation::Ref;
using automation::Text;
using automation::us;
using platform::MessageBox;

void frmMain::cmdBrowse_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("cmdBrowse_Click"), 5640);
    p.run(5590, [&] {
        // Only an existing file can be chosen.
        p.step(5600);
        const bool fileMustExist = true;
        p.step(5610);
        const QString chosen = m_.services.fileDialog.showOpen(
            ui_.widget(), QStringLiteral("Select a file to attach"), QStringLiteral("All (*.*)"),
            QStringLiteral("*.*"), fileMustExist);
        p.step(5620);
        // A cancelled dialog leaves the location as the user left it.
        if (!chosen.isEmpty())
            ui_.setText(Ctl::txtLocation, chosen);
    });
}

void frmMain::Attach_File(QString &strLocation, std::int16_t &blnContact, std::int16_t &blnLookup)
{
    texts::Procedure p(reporter_, QStringLiteral("Attach_File"), 5950);
    p.run(5660, [&] {
        // The path goes to the contact manager as typed or chosen.
        std::u16string location = us(strLocation);

        // Walks the view's lookup from its first contact and attaches the file to
        // each contact once. The end is tested before every further move, so a
        // lookup of one contact gets one attachment too. The walk runs off the
        // window's thread where the view allows it; Stop ends it between two
        // contacts, and the view is put back all the same.
        bool stopped = false;
        auto attachToLookup = [&](int first, int attachFirst, int next, int attachNext, int endTest) {
            const int total = history::recordCount(objCV);
            walk_.run(objCV.callableFromAnyThread(), total, [&] {
                p.step(first);
                objCV.call(u"MoveFirst");
                p.step(attachFirst);
                objCV.call(u"AttachFile", Ref(location));
                walk_.contactDone();
                for (;;) {
                    p.step(endTest);
                    if (objCV.get(u"EOL").toTruth())
                        break;
                    if (walk_.stopHere())
                        break;
                    p.step(next);
                    objCV.call(u"MoveNext");
                    p.step(attachNext);
                    objCV.call(u"AttachFile", Ref(location));
                    walk_.contactDone();
                }
            });
            stopped = walk_.stopped();
            return total;
        };
        int total = -1;

        p.step(5670);
        objCV = m_.objViews.call(u"Create", I2(1), Text(u"CV")).asObject();

        p.step(5680);
        if (blnContact == -1) {
            p.step(5690);
            objCV.call(u"AttachFile", Ref(location));
        }

        p.step(5710);
        if (blnLookup == -1) {
            p.step(5720);
            std::u16string contactId = objCV.call(u"GetCurrentID").toText();
            strContactID = qs(contactId);
            total = attachToLookup(5730, 5740, 5760, 5770, 5780);
            p.step(5790);
            objCV.call(u"GoTo", Ref(contactId));
        }

        p.step(5810);
        if (ui_.value(Ctl::optAll) == -1) {
            p.step(5820);
            std::u16string contactId = objCV.call(u"GetCurrentID").toText();
            strContactID = qs(contactId);
            p.step(5830);
            objCV.call(u"LookupAll");
            total = attachToLookup(5840, 5850, 5870, 5880, 5890);
            p.step(5900);
            objCV.call(u"LookupPrevious");
            p.step(5910);
            objCV.call(u"GoTo", Ref(contactId));
        }

        // The contact manager asked to close meanwhile: the record command
        // answers its request now, in place of the end.
        if (heldCloseRequest_)
            return;
        if (stopped)
            box_.show(walkStoppedPrompt(WalkKind::Attachment, walk_.walked(), total), MessageBox::Buttons::Ok,
                      m_.services.facts.title());
        p.step(5930);
        Unload();
    });
}

} // namespace ui

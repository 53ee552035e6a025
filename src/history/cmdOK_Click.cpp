// The record command: the OK button of the main window.
#include "app/Module1.h"
#include "automation/qt/convert.h"
#include "history/catalogue.h"
#include "history/values.h"
#include "ui/main/frmMain.h"

#include <QLocale>

namespace ui {

using automation::AutomationError;
using automation::DateV;
using automation::I2;
using automation::qs;
using automation::Ref;
using automation::Text;
using automation::us;
using platform::MessageBox;
using platform::MousePointer;

namespace {
constexpr std::int16_t truth(bool holds)
{
    return holds ? std::int16_t(-1) : std::int16_t(0);
}
} // namespace

void frmMain::reopenDatabase()
{
    // As Main opened it; the old connection is closed only once the new one
    // stands, so that a failure leaves the old one in place.
    automation::Object db = m_.factory.create(u"ACTOLE.DATABASE");
    db.call(u"OpenEx", Text(u""));
    automation::Object contact = db.getObject(u"Contact");
    automation::Object fields = contact.getObject(u"Fields");
    m_.objActDB.call(u"Close");
    m_.objFields = std::move(fields);
    m_.objContact = std::move(contact);
    m_.objActDB = std::move(db);
    contactSetIsLookup_ = false;
}

void frmMain::cmdOK_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("cmdOK_Click"), 3170);
    p.run(
        1890,
        [&] {
            p.step(1900);
            ui_.setMousePointer(MousePointer::Hourglass);

            // (1910 to 2420) What the chosen activity and result record.
            history::lookupActivity(*this, p);

            // An attachment needs a file.
            p.step(2440);
            if (std::int16_t(truth(ui_.text(Ctl::lstActivities) == text(29)) &
                             truth(ui_.text(Ctl::txtLocation).isEmpty())) != 0) {
                p.step(2450);
                ui_.setMousePointer(MousePointer::Default);
                p.step(2460);
                m_.services.messageBox.show(text(47), MessageBox::Buttons::Ok, text(48));
                p.step(2470);
                ui_.setFocus(Ctl::txtLocation);
                return;
            }

            p.step(2500);
            strDateTime = automation::dateTimeText(ui_.pickerDate(), ui_.pickerTime());
            p.step(2510);
            strWhen = automation::stamp(ui_.pickerDate(), ui_.pickerTime());
            p.step(2520);
            strNow = automation::stamp(m_.services.clock.now());

            // Nothing is recorded in the future; the present second passes.
            p.step(2530);
            if (strWhen > strNow) {
                p.step(2540);
                m_.services.messageBox.show(text(49), MessageBox::Buttons::Ok, text(50));
                p.step(2550);
                ui_.setMousePointer(MousePointer::Default);
                p.step(2560);
                const QDateTime now = m_.services.clock.now();
                ui_.setPickerDate(now.date());
                p.step(2570);
                ui_.setPickerTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
                // The date picker, where the user sees it; with Attachment
                // chosen it is hidden, and the location box takes the focus.
                p.step(2580);
                ui_.setFocus(ui_.isVisible(Ctl::DTPicker1) ? Ctl::DTPicker1 : Ctl::txtLocation);
                return;
            }

            p.step(2610);
            if (ui_.text(Ctl::lstActivities) == QLatin1String("Attachment")) {
                p.step(2620);
                QString strLocation = ui_.text(Ctl::txtLocation);
                std::int16_t blnContact = ui_.value(Ctl::optContact);
                std::int16_t blnLookup = ui_.value(Ctl::optLookup);
                Attach_File(strLocation, blnContact, blnLookup);
                // Back here only when the distribution failed and has reported it.
                ui_.setMousePointer(MousePointer::Default);
                return;
            }

            // The record's five fields; the contact's ID is filled in per contact.
            p.step(2640);
            intFields[0] = 25;
            p.step(2650);
            intFields[1] = 26;
            p.step(2660);
            intFields[2] = 27;
            p.step(2670);
            intFields[3] = 29;
            p.step(2680);
            intFields[4] = 6;
            p.step(2690);
            strValues[0] = us(strHistType);
            p.step(2700);
            strValues[1] = us(ui_.text(Ctl::txtRegarding));
            p.step(2710);
            strValues[2] = us(strDateTime);

            // The record manager, by the 1-based position of the user list.
            p.step(2720);
            intIndex = std::int16_t(ui_.listIndex(Ctl::lstManager) + 1);
            p.step(2730);
            const std::u16string userId = m_.objActDB.via(u"Users").get(u"UniqueID", Ref(intIndex)).toText();
            strUserID = qs(userId);
            p.step(2740);
            strValues[4] = userId;

            const automation::Date picked = automation::toAutomationDate(ui_.pickerDate());

            // The contact the contact manager's window shows, through its view.
            p.step(2750);
            if (ui_.value(Ctl::optContact) == -1) {
                p.step(2760);
                objCV = m_.objViews.call(u"Create", I2(1), Text(u"CV")).asObject();
                p.step(2770);
                strContactID = qs(objCV.call(u"GetCurrentID").toText());
                p.step(2780);
                if (!strSysField.isEmpty()) {
                    std::u16string field = us(strSysField);
                    p.step(2790);
                    if (history::isUnset(objCV.call(u"GetField", Ref(field)))) {
                        p.step(2800);
                        objCV.call(u"SetField", Ref(field), DateV(picked));
                    } else {
                        p.step(2820);
                        const automation::Date stored =
                            automation::toDate(objCV.call(u"GetField", Ref(field)));
                        if (picked.value > stored.value) {
                            p.step(2830);
                            objCV.call(u"SetField", Ref(field), DateV(picked));
                        }
                    }
                }
                p.step(2870);
                strValues[3] = us(strContactID);
                p.step(2880);
                m_.objActDB.via(u"NoteHistory").call(u"Add");
                p.step(2890);
                m_.objActDB.via(u"NoteHistory").call(u"SetDataEx", Ref(intFields), Ref(strValues));
                p.step(2900);
                m_.objActDB.via(u"NoteHistory").call(u"Update");
                p.step(2910);
                Unload();
                return;
            }

            // The current lookup or every contact, through the program's own
            // database connection.
            p.step(2930);
            if (ui_.value(Ctl::optLookup) == -1) {
                p.step(2940);
                // The lookup the contact manager shows now, not the one it
                // showed when the window loaded: saved again, then loaded.
                m_.objActApp.call(u"SaveCurrentLookup", Text(lookupSnapshotPath()));
                contactSetIsLookup_ = true;
                m_.objContact.call(u"LoadLookUpQuery", Text(lookupSnapshotPath()));
            } else if (contactSetIsLookup_) {
                // A lookup recording that failed earlier in this run left the
                // record set on the lookup: all contacts are those of a
                // database connection opened afresh.
                p.step(2950);
                reopenDatabase();
            }
            const bool advancesField = !strSysField.isEmpty();
            std::u16string field = us(strSysField);
            // The walk runs off the window's thread where the contact manager's
            // objects allow it; the window stays live and offers Stop.
            const int total = history::recordCount(m_.objContact);
            const bool offThread =
                m_.objContact.callableFromAnyThread() && m_.objActDB.callableFromAnyThread();
            walkDate_ = ui_.pickerDate();
            recorded_ = 0;
            walk_.run(offThread, total, [&] {
                p.step(2960);
                m_.objContact.call(u"MoveFirst");
                for (;;) {
                    p.step(2970);
                    if (m_.objContact.get(u"isEOF").toTruth())
                        break;
                    // Stop ends the walk here, between two contacts: each
                    // contact walked is whole.
                    if (walk_.stopHere())
                        break;
                    p.step(2980);
                    std::u16string contactId = m_.objContact.get(u"Data", I2(1)).toText();
                    strContactID = qs(contactId);
                    p.step(2990);
                    strResponse.clear();
                    p.step(3000);
                    if (advancesField) {
                        p.step(3010);
                        if (history::isUnset(m_.objContact.get(u"Data", Ref(field)))) {
                            p.step(3020);
                            WriteToSystemField();
                        } else {
                            p.step(3030);
                            const automation::Date stored =
                                automation::toDate(m_.objContact.get(u"Data", Ref(field)));
                            if (picked.value > stored.value) {
                                p.step(3040);
                                WriteToSystemField();
                            }
                        }
                    }
                    // A contact reported locked gets no record.
                    p.step(3070);
                    if (strResponse.isEmpty()) {
                        p.step(3080);
                        strValues[3] = std::move(contactId);
                        p.step(3090);
                        m_.objActDB.via(u"NoteHistory").call(u"Add");
                        p.step(3100);
                        m_.objActDB.via(u"NoteHistory").call(u"SetDataEx", Ref(intFields), Ref(strValues));
                        p.step(3110);
                        m_.objActDB.via(u"NoteHistory").call(u"Update");
                        ++recorded_;
                    }
                    p.step(3130);
                    m_.objContact.call(u"MoveNext");
                    walk_.contactDone();
                }
            });
            // The contact manager asked to close meanwhile: its request is
            // answered now, in place of the end of a recording.
            if (heldCloseRequest_)
                return;
            if (walk_.stopped())
                box_.show(walkStoppedPrompt(WalkKind::History, recorded_, total), MessageBox::Buttons::Ok,
                          m_.services.facts.title());
            p.step(3150);
            Unload();
        },
        [&](const AutomationError &failure) {
            const int failedAt = p.label();
            p.step(3170);
            ui_.setMousePointer(MousePointer::Default);
            reporter_.report(failure, p.name(), failedAt);
        });
    answerHeldCloseRequest();
}

void frmMain::answerHeldCloseRequest()
{
    if (!heldCloseRequest_)
        return;
    std::vector<automation::Variant> args = std::move(*heldCloseRequest_);
    heldCloseRequest_.reset();
    ActEvent1_OnActUserWantsToClose(args);
}

void frmMain::cmdStop_Click()
{
    walk_.requestStop();
}

QString walkStoppedPrompt(WalkKind kind, int done, int total)
{
    // "... for 1,234 of 10,000 contacts." or, with no total, "... for 1,234 contacts."
    const QLocale locale;
    QString count = locale.toString(done);
    if (total >= 0)
        count += QStringLiteral(" of ") + locale.toString(total);
    const int last = total >= 0 ? total : done;
    const QString contacts = last == 1 ? QStringLiteral(" contact.") : QStringLiteral(" contacts.");
    if (kind == WalkKind::Attachment)
        return QStringLiteral("The attachment was stopped. The file was attached to ") + count + contacts;
    return QStringLiteral("The recording was stopped. History was recorded for ") + count + contacts;
}

} // namespace ui

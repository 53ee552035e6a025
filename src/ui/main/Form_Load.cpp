// The main window's load: the first-run web link, the registration with the
// contact manager's event control, the contact view, the lookup snapshot, the
// captions, the activity list, date and time, and the record-manager list.
#include "ui/main/frmMain.h"

#include "app/Module1.h"
#include "automation/qt/convert.h"

namespace ui {

using automation::I2;
using automation::I4;
using automation::Object;
using automation::Ref;
using platform::MessageBox;

void frmMain::Form_Load()
{
    auto &services = m_.services;
    const QString title = services.facts.title();
    texts::Procedure p(reporter_, QStringLiteral("Form_Load"), 1650);
    p.run(1000, [&] {
        // The first run for this user writes the web link once.
        p.step(1010);
        const QString installed = services.settings.get(title, QStringLiteral("Settings"),
                                                        QStringLiteral("Installed"), QStringLiteral("0"));
        if (automation::textToDouble(installed) == 0) {
            // The web link is a courtesy: when it cannot be written at all
            // (a NetLinks folder that exists but cannot be written, a contact
            // manager's folder that is gone), the failure is reported and the
            // load goes on, storing the flag, so that it is not reported at
            // every start.
            p.reportAndGoOn(1020, [&] { Create_LinkMenuItem(); });
            p.step(1030);
            services.settings.save(title, QStringLiteral("Settings"), QStringLiteral("Installed"),
                                   QStringLiteral("1"));
        }

        // Registration for the contact manager's events.
        p.step(1050);
        const std::int32_t registered = ActEvent1.callId(1, I4(0)).toInt32();
        p.step(1060);
        if (registered < 1) {
            p.step(1070);
            if (!ActEvent1.callId(3).toTruth()) {
                p.step(1080);
                services.messageBox.show(text(39) + QStringLiteral(" ") + title, MessageBox::Buttons::Ok,
                                         title);
                p.step(1100);
                return;
            }
            p.step(1120);
            services.messageBox.show(text(40) + QStringLiteral("\r\n") + text(41), MessageBox::Buttons::Ok,
                                     title);
        }

        // A contact view, unless the active view is one.
        p.step(1150);
        intViewType = Object(m_.objViews.call(u"GetActive").asObject()).get(u"Type").toInt16();
        p.step(1160);
        if (intViewType != 1) {
            p.step(1170);
            objCV = Object(m_.objViews.call(u"Create", I2(1), automation::Text(u"CV")).asObject());
        }

        // The contact manager saves its current lookup for the current-lookup target.
        p.step(1190);
        m_.objActApp.call(u"SaveCurrentLookup", automation::Text(lookupSnapshotPath()));

        p.step(1200);
        m_.intResBase = 100;
        p.step(1210);
        ui_.setCaption(Ctl::frmMain, title);

        const QString colon = QStringLiteral(" :");
        p.step(1220);
        ui_.setCaption(Ctl::Frame2, text(6) + colon);
        p.step(1230);
        ui_.setCaption(Ctl::Frame1, text(14) + colon);
        p.step(1240);
        ui_.setCaption(Ctl::Label1, text(15));
        p.step(1250);
        ui_.setCaption(Ctl::Label2, text(16));
        p.step(1260);
        ui_.setCaption(Ctl::Label3, text(17));
        p.step(1270);
        ui_.setCaption(Ctl::Label4, text(7) + colon);
        p.step(1280);
        ui_.setCaption(Ctl::Label5, text(30) + colon);
        p.step(1290);
        ui_.setCaption(Ctl::Label6, text(12) + colon);
        p.step(1300);
        ui_.setCaption(Ctl::Label7, text(13) + colon);
        p.step(1310);
        ui_.setCaption(Ctl::Label9, text(18) + colon);
        p.step(1320);
        ui_.setCaption(Ctl::Label10, text(20) + colon);
        p.step(1330);
        ui_.setCaption(Ctl::lblMore, text(36));
        p.step(1340);
        ui_.setCaption(Ctl::cmdOK, text(1));
        p.step(1350);
        ui_.setCaption(Ctl::cmdCancel, text(2));
        p.step(1360);
        ui_.setCaption(Ctl::mnuOptions, text(3));
        p.step(1370);
        ui_.setCaption(Ctl::mnuReceived, text(21));
        p.step(1380);
        ui_.setCaption(Ctl::mnuIntegrate, text(22));
        p.step(1390);
        ui_.setCaption(Ctl::mnuHelp, text(4));
        p.step(1400);
        ui_.setCaption(Ctl::mnuAbout, text(5));
        p.step(1410);
        ui_.setCaption(Ctl::cmdBrowse, text(19));

        // The activity list, in the catalogue's order ("E-mail" before "Attachment").
        p.step(1420);
        p.step(1430);
        ui_.addItem(Ctl::lstActivities, text(23));
        p.step(1440);
        ui_.addItem(Ctl::lstActivities, text(24));
        p.step(1450);
        ui_.addItem(Ctl::lstActivities, text(25));
        p.step(1460);
        ui_.addItem(Ctl::lstActivities, text(26));
        p.step(1470);
        ui_.addItem(Ctl::lstActivities, text(27));
        p.step(1480);
        ui_.addItem(Ctl::lstActivities, text(28));
        p.step(1490);
        ui_.addItem(Ctl::lstActivities, text(65));
        p.step(1500);
        ui_.addItem(Ctl::lstActivities, text(29));
        p.step(1510);

        // Selecting "Call" runs the activity switch, as a user's selection does.
        p.step(1520);
        ui_.selectText(Ctl::lstActivities, text(23));

        // Today's date and the present time of day, to the second.
        p.step(1530);
        ui_.setPickerDate(services.clock.now().date());
        p.step(1540);
        const QTime time = services.clock.now().time();
        ui_.setPickerTime(QTime(time.hour(), time.minute(), time.second()));

        // The record managers, in the order of the database's users; the
        // logged-in user is selected.
        p.step(1550);
        const std::int16_t n = m_.objActDB.via(u"Users").get(u"Count").toInt16();
        intIndex = 1;
        while (intIndex <= n) {
            p.step(1560);
            strUserID = automation::qs(m_.objActDB.via(u"Users").get(u"UniqueID", Ref(intIndex)).toText());
            p.step(1570);
            std::u16string id = automation::us(strUserID);
            m_.objContact.call(u"GoTo", Ref(id));
            strUserID = automation::qs(id); // passed by reference
            p.step(1580);
            strUserName = automation::qs(m_.objContact.get(u"Data", I2(26)).toText());
            p.step(1590);
            ui_.addItem(Ctl::lstManager, strUserName);
            p.step(1600);
            if (automation::qs(m_.objActDB.via(u"Users").get(u"CurrentUserId").toText()) == strUserID) {
                // The entry just added: a namesake listed before it is another user.
                p.step(1610);
                ui_.selectIndex(Ctl::lstManager, ui_.listCount(Ctl::lstManager) - 1);
            }
            p.step(1630);
            intIndex = texts::add16(intIndex, 1);
        }
    });
}

} // namespace ui

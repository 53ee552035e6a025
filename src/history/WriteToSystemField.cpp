// The system date field update: advances the date field of the contact on
// which the record command's walk stands, unless the contact is locked.
#include "app/Module1.h"
#include "automation/qt/convert.h"
#include "ui/main/frmMain.h"

namespace ui {

using automation::DateV;
using automation::I2;
using automation::qs;
using automation::Ref;
using automation::us;
using platform::MessageBox;

void frmMain::WriteToSystemField()
{
    texts::Procedure p(reporter_, QStringLiteral("WriteToSystemField"), 5570);

    // Tells the user the contact is locked; the answer vetoes its history record.
    auto lockedMessage = [&](int label) {
        p.step(label);
        const QString before = text(43);
        const QString name = qs(m_.objContact.get(u"Data", I2(26)).toText());
        const QString after = text(44);
        const QString title = text(45);
        const int pressed = box_.show(before + QLatin1Char(' ') + name + QLatin1Char(' ') + after,
                                      MessageBox::Buttons::Ok, title);
        strResponse = QString::number(pressed);
    };

    p.run(5440, [&] {
        p.step(5450);
        if (!m_.objContact.get(u"Islocked").toTruth()) {
            p.step(5460);
            m_.objContact.call(u"Edit");
            p.step(5470);
            if (m_.objContact.get(u"LockLevel").toInt32() == 1) {
                p.step(5480);
                std::u16string field = us(strSysField);
                // DTPicker1's value, as the window is locked for the walk.
                m_.objContact.put(u"Data", Ref(field), DateV(automation::toAutomationDate(walkDate_)));
                p.step(5490);
                m_.objContact.call(u"Update");
                return;
            }
            lockedMessage(5510);
        } else {
            lockedMessage(5540);
        }
    });
}

} // namespace ui

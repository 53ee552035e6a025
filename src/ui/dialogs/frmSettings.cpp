#include "ui/dialogs/frmSettings.h"

#include "app/Module1.h"
#include "ui/accessible.h"
#include "ui/fonts.h"

#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QPushButton>
#include <QTabWidget>

namespace ui {

namespace {
const QString section = QStringLiteral("Received Calls");
const QString key = QStringLiteral("Value");

QLabel *wrappedLabel(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *label = placed(new QLabel(parent), name, geometry);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}
} // namespace

frmSettings::frmSettings(app::Module1 &module, QWidget *parent) : DialogBase(module, parent, 5655, 3540)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Quorvane! Settings"));
    setWindowIcon(QIcon(QStringLiteral(":/quorvane.png")));

    TabStrip1 = placed(new QTabWidget(this), "TabStrip1", twipsRect(240, 120, 5175, 2775));
    TabStrip1->addTab(new QWidget, QString());
    // The tab's page: a frame without border or caption lying on the tab strip.
    Frame1 = placed(new QFrame(this), "Frame1", twipsRect(360, 600, 4815, 2055));
    Frame1->setFrameShape(QFrame::NoFrame);
    Label3 = wrappedLabel(Frame1, "Label3", twipsRect(120, 120, 4215, 495));
    Label4 = wrappedLabel(Frame1, "Label4", twipsRect(120, 600, 4335, 735));
    // As narrow as the box itself: the text to its right is Label1.
    chkReceived = placed(new QCheckBox(Frame1), "chkReceived", twipsRect(120, 1800, 255, 255));
    Label1 = wrappedLabel(Frame1, "Label1", twipsRect(360, 1830, 4500, 375));
    cmdOK = makeButton(this, "cmdOK", twipsRect(2880, 3000, 1095, 375));
    cmdCancel = makeButton(this, "cmdCancel", twipsRect(4080, 3000, 1095, 375));

    onClick(cmdOK, [this] { cmdOK_Click(); });
    onClick(cmdCancel, [this] { cmdCancel_Click(); });
}

void frmSettings::Form_Load()
{
    cmdOK->setText(m_.text(1));
    cmdCancel->setText(m_.text(2));
    Label1->setText(m_.text(63));
    Label3->setText(m_.text(61));
    Label4->setText(m_.text(62));
    // The wrapped texts whole in their boxes: a size smaller where needed.
    for (QLabel *label : {Label1, Label3, Label4})
        label->setFont(fittingWrappedFont(font(), label->text(), label->size()));
    TabStrip1->setTabText(0, m_.text(21));
    // The box is read by the sentence beside it.
    nameAfter(chkReceived, Label1);

    strSetting = m_.services.settings.get(m_.title(), section, key);
    // The dialog writes only "1" and "0"; the record command takes exactly
    // "1" as checked, so anything else (a value edited by hand) shows the box
    // unchecked as well.
    if (!strSetting.isEmpty())
        chkReceived->setChecked(strSetting == QLatin1String("1"));
}

void frmSettings::cmdOK_Click()
{
    m_.services.settings.save(m_.title(), section, key,
                              chkReceived->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    Unload();
}

void frmSettings::cmdCancel_Click()
{
    Unload();
}

} // namespace ui

#include "ui/dialogs/frmAbout.h"

#include "app/Module1.h"
#include "automation/qt/convert.h"
#include "texts/maker.h"
#include "ui/fonts.h"

#include <QFont>
#include <QFrame>
#include <QPalette>
#include <QPushButton>

namespace ui {

namespace {
// A link in its font, or smaller where its text would not show whole.
ClickLabel *link(ClickLabel *label, const QFont &font)
{
    // Text and geometry must be set before this call, since both are measured. For lblMail the
    // room is 2415 / 15 = 161 pixels: 8.25 points start at 11 pixels, and the size drops by one
    // until the text fits or 8 is reached.
    label->setFont(fittingFont(font, {label->text()}, label->width()));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}
} // namespace

frmAbout::frmAbout(app::Module1 &module, QWidget *parent) : DialogBase(module, parent, 5730, 3555)
{
    setObjectName(QStringLiteral("frmAbout"));
    // The window is modeless and made with new, so closing it also deletes it; a pointer kept
    // elsewhere must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    lblTitle = placed(new QLabel(this), "lblTitle", twipsRect(1050, 240, 3885, 360));
    lblTitle->setFont(sansSerif(13.5, true, false));
    lblVersion = placed(new QLabel(this), "lblVersion", twipsRect(1050, 780, 3885, 225));
    lblCopyright = placed(new QLabel(this), "lblCopyright", twipsRect(4200, 1560, 1485, 225));

    // A grey separator across the window, from (53, 1800) to (5684, 1800).
    Line1 = placed(new QFrame(this), "Line1",
                   QRect(twipsToPixels(53), twipsToPixels(1800), twipsToPixels(5684 - 53), 1));
    // With no frame drawn, the filled background of this one-pixel-high widget is the line itself.
    // Its width is 5631 / 15 = 375.4, rounded to 375 pixels.
    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setAutoFillBackground(true);
    // The style's own shade for lines, dark styles included.
    Line1->setBackgroundRole(QPalette::Mid);

    lblDisclaimer = placed(new QLabel(this), "lblDisclaimer", twipsRect(255, 2040, 3870, 435));
    lblDisclaimer->setWordWrap(true);
    lblDisclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cmdOK = makeButton(this, "cmdOK", twipsRect(4485, 2040, 1095, 375));
    // Enter presses this button when no push button has the focus; makeButton only switched off
    // auto-default.
    cmdOK->setDefault(true);
    lblProblem = placed(new QLabel(this), "lblProblem", twipsRect(240, 2640, 3855, 255));
    // The two links' texts belong to the window's design: they never change.
    lblMail = link(placed(new ClickLabel(QString::fromStdU16String(maker::supportEmail), this), "lblMail",
                          twipsRect(240, 2880, 2415, 255)),
                   sansSerif(8.25, true, true));
    lblMore = placed(new QLabel(this), "lblMore", twipsRect(3360, 3300, 585, 255));
    lblLink = link(placed(new ClickLabel(QString::fromStdU16String(maker::webHost), this), "lblLink",
                          twipsRect(3960, 3300, 1755, 255)),
                   sansSerif(8.25, false, true));

    onClick(cmdOK, [this] { cmdOK_Click(); });
    // A ClickLabel is no QAbstractButton, so onClick cannot take it; the links enter runEvent here
    // themselves.
    connect(lblLink, &ClickLabel::clicked, this, [this] { m_.runEvent([this] { lblLink_Click(); }); });
    connect(lblMail, &ClickLabel::clicked, this, [this] { m_.runEvent([this] { lblMail_Click(); }); });
}

void frmAbout::Form_Load()
{
    auto &facts = m_.services.facts;
    // The three numbers are joined without padding: 2, 0 and 7 give "Version 2.0.7".
    lblVersion->setText(QStringLiteral("Version ") + QString::number(facts.versionMajor()) +
                        QStringLiteral(".") + QString::number(facts.versionMinor()) + QStringLiteral(".") +
                        QString::number(facts.versionRevision()));
    lblCopyright->setText(QString::fromStdU16String(maker::copyright));
    // Text 5 is also the caption of the main window's About menu entry.
    setWindowTitle(m_.text(5) + QStringLiteral(" ") + m_.title());
    lblTitle->setText(m_.title());
    lblDisclaimer->setText(m_.text(37));
    cmdOK->setText(m_.text(1));
    lblMore->setText(m_.text(36));
    lblProblem->setText(m_.text(38));
}

// Esc and the close box arrive here as well, through cancelButtonClick.
void frmAbout::cmdOK_Click()
{
    Unload();
}

void frmAbout::lblLink_Click()
{
    // Opens webAddress, a separate constant from the webHost text that the label shows.
    m_.services.shell.open(QString::fromStdU16String(maker::webAddress), m_.services.facts.folder());
}

void frmAbout::lblMail_Click()
{
    // The label shows the bare address; the mailto: prefix makes it a URI for a mail program.
    m_.services.shell.open(QStringLiteral("mailto:") + QString::fromStdU16String(maker::supportEmail),
                           m_.services.facts.folder());
}

} // namespace ui

/*
 * Asks three either-or questions and turns the answers into plain values for the caller. The radio
 * buttons of a question share a group box as parent, which makes them exclusive among themselves
 * and independent of the other questions. The getters read the buttons directly, so there is no
 * second copy of the choices to keep in step. update() ties the first question to the second,
 * since history leaves only one format.
 */
#include "window/exportdialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace cmhost {

namespace {
QRadioButton *option(const QString &text, const char *name, QWidget *parent, QVBoxLayout *layout)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(QLatin1String(name));
    layout->addWidget(b);
    return b;
}
} // namespace

ExportDialog::ExportDialog(std::size_t lookupSize, std::size_t allSize, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(tr("Export"));
    // Writes the counts with the user's separators: 12500 shows as 12,500 in a US English locale.
    const QLocale locale;
    auto *what = new QGroupBox(tr("What"), this);
    auto *whatLayout = new QVBoxLayout(what);
    contacts_ = option(tr("&Contacts"), "optContacts", what, whatLayout);
    historyRecords_ = option(tr("Their &history records (CSV)"), "optHistory", what, whatLayout);
    auto *format = new QGroupBox(tr("Format"), this);
    auto *formatLayout = new QVBoxLayout(format);
    vcard_ =
        option(tr("&vCard 4.0 (address books, phones, mail programs)"), "optVCard", format, formatLayout);
    csv_ = option(tr("C&SV (spreadsheets; UTF-8, a header row)"), "optCsv", format, formatLayout);
    auto *which = new QGroupBox(tr("Of which contacts"), this);
    auto *whichLayout = new QVBoxLayout(which);
    all_ = option(tr("&All contacts (%1)").arg(locale.toString(qulonglong(allSize))), "optAll", which,
                  whichLayout);
    lookup_ = option(tr("The current &lookup (%1)").arg(locale.toString(qulonglong(lookupSize))), "optLookup",
                     which, whichLayout);
    contacts_->setChecked(true);
    vcard_->setChecked(true);
    all_->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton *go = buttons->addButton(tr("&Export…"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("cmdExport"));
    go->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // toggled comes when history is picked and also when it is left, so update() can give the
    // vCard choice back.
    connect(historyRecords_, &QRadioButton::toggled, this, &ExportDialog::update);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(what);
    layout->addWidget(format);
    layout->addWidget(which);
    layout->addWidget(buttons);
    update();
}

void ExportDialog::update()
{
    // History goes out as CSV only.
    if (historyRecords_->isChecked())
        csv_->setChecked(true);
    // CSV is checked before vCard is disabled, so the checked format is not a disabled one. Going
    // back to contacts enables vCard again but leaves CSV checked.
    vcard_->setEnabled(!historyRecords_->isChecked());
}

bool ExportDialog::history() const
{
    return historyRecords_->isChecked();
}

exchange::Format ExportDialog::format() const
{
    return vcard_->isChecked() ? exchange::Format::VCard : exchange::Format::Csv;
}

bool ExportDialog::lookupOnly() const
{
    return lookup_->isChecked();
}

QString ExportDialog::suggestedName() const
{
    // History is asked first, so that its name does not depend on the format buttons.
    if (history())
        return QStringLiteral("history.csv");
    return format() == exchange::Format::VCard ? QStringLiteral("contacts.vcf")
                                               : QStringLiteral("contacts.csv");
}

} // namespace cmhost

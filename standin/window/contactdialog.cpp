/*
 * Builds the form for one contact, keeps OK in step with what is typed, and gathers the result.
 * The constructor makes a one-line editor for each person and address field and files it in lines_
 * under the field's own number, while the notes get a multi-line editor of their own. editor(),
 * contact() and updateOk() find the editors by that number, with Notes as the special case. The
 * contact passed in is only read, so cancelling leaves nothing to take back.
 */
#include "window/contactdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cmhost {

using exchange::Field;

namespace {

// Each field's caption with its access key, none used twice in the dialog.
QString caption(Field field)
{
    // There is no default case, so a compiler can warn when a new field lacks a caption. The
    // return after the switch covers a value outside the list.
    switch (field) {
    case Field::Name:
        return ContactDialog::tr("&Name:");
    case Field::FirstName:
        return ContactDialog::tr("&First name:");
    case Field::LastName:
        return ContactDialog::tr("&Last name:");
    case Field::Company:
        return ContactDialog::tr("C&ompany:");
    case Field::Title:
        return ContactDialog::tr("T&itle:");
    case Field::Address1:
        return ContactDialog::tr("Address &1:");
    case Field::Address2:
        return ContactDialog::tr("Address &2:");
    case Field::Address3:
        return ContactDialog::tr("Address &3:");
    case Field::City:
        return ContactDialog::tr("&City:");
    case Field::State:
        return ContactDialog::tr("&State:");
    case Field::PostalCode:
        return ContactDialog::tr("&Postal code:");
    case Field::Country:
        return ContactDialog::tr("Co&untry:");
    case Field::Phone:
        return ContactDialog::tr("P&hone:");
    case Field::MobilePhone:
        return ContactDialog::tr("&Mobile phone:");
    case Field::HomePhone:
        return ContactDialog::tr("Hom&e phone:");
    case Field::Fax:
        return ContactDialog::tr("Fa&x:");
    case Field::Email:
        return ContactDialog::tr("E-m&ail:");
    case Field::WebPage:
        return ContactDialog::tr("&Web page:");
    case Field::Notes:
        return ContactDialog::tr("No&tes:");
    }
    return {};
}

// The groups of the dialog, each a column of fields.
constexpr Field personFields[] = {Field::Name,  Field::FirstName, Field::LastName,    Field::Company,
                                  Field::Title, Field::Phone,     Field::MobilePhone, Field::HomePhone,
                                  Field::Fax,   Field::Email,     Field::WebPage};
// Together with personFields this has to name every field except Notes: contact() uses the entry
// in lines_ for each of them without a null test, so a field left out of both groups would crash
// it.
constexpr Field addressFields[] = {Field::Address1, Field::Address2,   Field::Address3, Field::City,
                                   Field::State,    Field::PostalCode, Field::Country};

} // namespace

ContactDialog::ContactDialog(const QString &title, const exchange::Contact &contact, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("contactDialog"));
    setWindowTitle(title);
    auto *columns = new QGridLayout;
    // The list is a generic parameter because the two arrays differ in length, 11 and 7 fields,
    // and so in type.
    auto addColumn = [&](const auto &list, int column) {
        auto *form = new QFormLayout;
        for (const Field f : list) {
            auto *line = new QLineEdit(contact.value(f), this);
            line->setObjectName(QStringLiteral("txt_") + QString::fromLatin1(exchange::info(f).key));
            line->setAccessibleName(exchange::label(f));
            auto *label = new QLabel(caption(f), this);
            // The buddy is what makes the access key in the caption move the focus to this editor.
            label->setBuddy(line);
            form->addRow(label, line);
            lines_[std::size_t(f)] = line;
            // Connected after the initial text is set, and no text changes before the constructor
            // ends: updateOk() needs buttons_ and hint_, which are still null at this point.
            connect(line, &QLineEdit::textChanged, this, &ContactDialog::updateOk);
        }
        columns->addLayout(form, 0, column);
    };
    addColumn(personFields, 0);
    addColumn(addressFields, 1);

    notes_ = new QPlainTextEdit(contact.value(Field::Notes), this);
    notes_->setObjectName(QStringLiteral("txt_notes"));
    notes_->setAccessibleName(exchange::label(Field::Notes));
    // Tab moves on to the next control instead of putting a tab character into the notes.
    notes_->setTabChangesFocus(true);
    notes_->setMinimumHeight(fontMetrics().height() * 5);
    auto *notesLabel = new QLabel(caption(Field::Notes), this);
    notesLabel->setBuddy(notes_);

    hint_ = new QLabel(tr("A contact needs a name or a company."), this);
    hint_->setObjectName(QStringLiteral("lblHint"));
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName(QStringLiteral("buttons"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(notesLabel);
    layout->addWidget(notes_, 1);
    layout->addWidget(hint_);
    layout->addWidget(buttons_);
    // Room for a long address or e-mail address at any font size.
    for (QLineEdit *line : lines_) {
        // The entry for Notes stays null, as its editor is notes_.
        if (line)
            line->setMinimumWidth(fontMetrics().averageCharWidth() * 28);
    }
    // Sets the first state, as no edit has happened yet: an empty new contact opens with OK
    // disabled and the hint showing.
    updateOk();
}

QWidget *ContactDialog::editor(Field field) const
{
    if (field == Field::Notes)
        return notes_;
    return lines_[std::size_t(field)];
}

exchange::Contact ContactDialog::contact() const
{
    exchange::Contact c;
    // Goes through all known fields rather than the dialog's two groups. Blanks around a value are
    // dropped, so one of spaces alone comes out empty.
    for (const exchange::FieldInfo &f : exchange::fields()) {
        if (f.field == Field::Notes)
            c.set(f.field, notes_->toPlainText().trimmed());
        else
            c.set(f.field, lines_[std::size_t(f.field)]->text().trimmed());
    }
    // Comes after the loop because it works from the first and last name, which must be set by
    // then.
    exchange::completeName(c);
    return c;
}

void ContactDialog::updateOk()
{
    // One of the four fields is enough, so a first name alone enables OK while a phone number
    // alone does not. Trimming as contact() does keeps a name of mere spaces from counting.
    bool named = false;
    for (const Field f : {Field::Name, Field::FirstName, Field::LastName, Field::Company})
        named = named || !lines_[std::size_t(f)]->text().trimmed().isEmpty();
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(named);
    hint_->setVisible(!named);
}

} // namespace cmhost

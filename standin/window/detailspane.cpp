/*
 * Builds two scrollable columns of captioned, read-only labels, one for each listed field, and
 * fills them from a contact. The constructor stores each value label in values_ under its field's
 * number, and show() and shown() find it there again, so a field gets onto the pane by standing in
 * one of the two lists. Clearing the pane is showing an empty contact.
 */
#include "window/detailspane.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace cmhost {

using exchange::Field;

namespace {
constexpr Field leftColumn[] = {Field::FirstName, Field::LastName,    Field::Company,   Field::Title,
                                Field::Phone,     Field::MobilePhone, Field::HomePhone, Field::Fax,
                                Field::Email,     Field::WebPage};
constexpr Field rightColumn[] = {Field::Address1, Field::Address2,   Field::Address3, Field::City,
                                 Field::State,    Field::PostalCode, Field::Country,  Field::Notes};
} // namespace

DetailsPane::DetailsPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detailsPane"));
    auto *inner = new QWidget;
    auto *columns = new QHBoxLayout(inner);
    auto addColumn = [&](const auto &list) {
        auto *form = new QFormLayout;
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        for (const Field f : list) {
            auto *value = new QLabel(inner);
            value->setObjectName(QStringLiteral("val_") + QString::fromLatin1(exchange::info(f).key));
            // Contact texts can hold characters such as < and &; as plain text they show as typed,
            // not as markup.
            value->setTextFormat(Qt::PlainText);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            value->setWordWrap(f == Field::Notes);
            value->setAccessibleName(exchange::label(f));
            auto *caption = new QLabel(exchange::label(f) + QLatin1Char(':'), inner);
            caption->setBuddy(value);
            form->addRow(caption, value);
            values_[std::size_t(f)] = value;
        }
        columns->addLayout(form, 1);
    };
    addColumn(leftColumn);
    addColumn(rightColumn);
    auto *scroll = new QScrollArea(this);
    // inner was made without a parent; the scroll area owns it from here on.
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    clear();
}

void DetailsPane::show(const exchange::Contact &contact)
{
    for (const exchange::FieldInfo &f : exchange::fields()) {
        // A field in neither list has no label: its entry is still the null the array starts with.
        if (QLabel *value = values_[std::size_t(f.field)]) {
            const QString text = contact.value(f.field);
            value->setText(text.isEmpty() ? QStringLiteral("–") : text);
        }
    }
}

void DetailsPane::clear()
{
    show(exchange::Contact{});
}

// An empty field gives the dash that show() put there; "" means the field has no label.
QString DetailsPane::shown(Field field) const
{
    const QLabel *value = values_[std::size_t(field)];
    return value ? value->text() : QString();
}

} // namespace cmhost

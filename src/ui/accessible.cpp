/*
 * Replaces Qt's accessible interface for non-editable combo boxes and derives spoken names from
 * visible captions. Once installAccessibleLists() has registered the factory, Qt calls it when it
 * needs an interface for an object, and AccessibleList then reads its answers from the live combo
 * box. The nameAfter() functions supply the accessible name which that class reports, and its
 * labelledByProperty supplies a caption object that is not a label.
 */
#include "ui/accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>

namespace ui {

namespace {

// A drop-down list as a screen reader reads it: its name, then its value (the
// entry shown); its one child is the list of entries, and it opens and closes
// that list.
class AccessibleList : public QAccessibleWidget {
public:
    explicit AccessibleList(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // The cast holds because the constructor accepts nothing but a QComboBox.
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // A list without an accessible name is read by its current entry, so its name is not left
        // empty.
        if (t == QAccessible::Value || (t == QAccessible::Name && box()->accessibleName().isEmpty()))
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    // childCount(), child() and indexOfChild() must agree: the popup's view is index 0, and
    // anything else gives null or -1.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        return s;
    }
    // Qt finds a label by its buddy; a caption of another kind (a frame's
    // title above the list) is named by labelledByProperty.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        // The property holds a QObject pointer; when it is unset the value is null and only Qt's
        // own relations are returned.
        auto *caption = box()->property(labelledByProperty).value<QObject *>();
        if (caption && (match & QAccessible::Label))
            if (QAccessibleInterface *label = QAccessible::queryAccessibleInterface(caption))
                found.append({label, QAccessible::Label});
        return found;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        // Both actions toggle the popup, so the same request opens a closed list and closes an
        // open one.
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *accessibleList(const QString &key, QObject *object)
{
    // Qt tries the factory with the class names up the inheritance chain, so subclasses of
    // QComboBox arrive here too. Returning null for an editable box leaves it to Qt's own
    // interface.
    if (key == QLatin1String("QComboBox") && object && object->isWidgetType())
        if (auto *box = qobject_cast<QComboBox *>(object); box && !box->isEditable())
            return new AccessibleList(box);
    return nullptr;
}

} // namespace

void installAccessibleLists()
{
    QAccessible::installFactory(accessibleList);
}

QString spokenCaption(const QString &caption)
{
    QString text;
    // In "R&&D :" the first "&" is skipped and the second copied, which gives "R&&D :" without one
    // "&"; the pattern below then cuts the " :". An "&" at the very end has no letter to mark and
    // is kept.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i; // the letter after it stays; "&&" leaves one "&"
        text += caption.at(i);
    }
    static const QRegularExpression colon(QStringLiteral("\\s*:\\s*$"));
    return text.remove(colon).trimmed();
}

void nameAfter(QWidget *control, const QString &caption)
{
    control->setAccessibleName(spokenCaption(caption));
}

void nameAfter(QWidget *control, QLabel *label)
{
    // A buddy set earlier is kept, since it also decides where the label's access key moves the
    // focus; the control still gets its name.
    if (!label->buddy())
        label->setBuddy(control);
    nameAfter(control, label->text());
}

} // namespace ui

// New contact and Edit contact: a dialog of the contact's fields. It edits a
// copy; the caller stores what contact() gives once the user presses OK.
#pragma once

#include "exchange/contact.h"

#include <QDialog>

#include <array>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace cmhost {

class ContactDialog : public QDialog {
    Q_OBJECT
public:
    ContactDialog(const QString &title, const exchange::Contact &contact, QWidget *parent = nullptr);

    // The fields as the user left them, the name filled from the first and
    // last name when it was left empty.
    exchange::Contact contact() const;
    // The editor of one field (for tests, and to put the focus where a message points).
    QWidget *editor(exchange::Field field) const;

private:
    void updateOk();

    std::array<QLineEdit *, exchange::fieldCount> lines_{};
    QPlainTextEdit *notes_ = nullptr;
    QLabel *hint_ = nullptr;
    QDialogButtonBox *buttons_ = nullptr;
};

} // namespace cmhost

// The Details pane: the current contact's fields (names, company, title,
// address, phones, e-mail, web page, notes), read-only; Contact > Edit
// contact... changes them.
#pragma once

#include "exchange/contact.h"

#include <QWidget>

#include <array>

class QLabel;

namespace cmhost {

class DetailsPane : public QWidget {
    Q_OBJECT
public:
    explicit DetailsPane(QWidget *parent = nullptr);
    // Shows the contact's fields; an empty field shows as a dash.
    void show(const exchange::Contact &contact);
    void clear();
    // The text shown for a field (for tests).
    QString shown(exchange::Field field) const;

private:
    std::array<QLabel *, exchange::fieldCount> values_{};
};

} // namespace cmhost

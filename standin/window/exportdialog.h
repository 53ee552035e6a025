// File > Export...: what to write (the contacts as vCard or CSV, or their
// history as CSV) and of which contacts (all, or the current lookup).
#pragma once

#include "exchange/contactfile.h"

#include <QDialog>

class QRadioButton;

namespace cmhost {

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(std::size_t lookupSize, std::size_t allSize, QWidget *parent = nullptr);

    bool history() const;
    exchange::Format format() const;
    bool lookupOnly() const;
    // A file name to offer: "contacts.vcf", "history.csv".
    QString suggestedName() const;

private:
    void update();
    QRadioButton *contacts_, *historyRecords_, *vcard_, *csv_, *all_, *lookup_;
};

} // namespace cmhost

// History > Recordings...: each program's run that wrote history (when, which
// program and user, how many records, attachments and advanced date fields),
// and Undo, which takes the chosen one back.
#pragma once

#include "store/rows.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace cmhost {

class RecordingsDialog : public QDialog {
    Q_OBJECT
public:
    struct Source {
        std::function<std::vector<RecordingRow>()> list;
        // The name of a user by ID.
        std::function<QString(const QString &id)> userName;
        // Why a recording cannot be taken back now (a program still records), or "".
        std::function<QString(const RecordingRow &)> busy;
        // Takes it back (asking the user first); false when it did not.
        std::function<bool(const RecordingRow &)> undo;
    };
    explicit RecordingsDialog(Source source, QWidget *parent = nullptr);

    void reload();
    // The recording of a row (for tests).
    const std::vector<RecordingRow> &rows() const { return rows_; }

private:
    void selectionChanged();
    void undoSelected();

    Source source_;
    std::vector<RecordingRow> rows_;
    QTableWidget *table_ = nullptr;
    QLabel *note_ = nullptr;
    QPushButton *undo_ = nullptr;
};

} // namespace cmhost

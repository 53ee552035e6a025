// File > Import...: the preview of a contact file (how many contacts, the
// first ones as they will be stored, where each column or property goes,
// every problem, the contacts already there), the choice to skip or add
// those, and the import with its progress. Reading and importing run off the
// window's thread, so the window stays live through a large file.
#pragma once

#include "exchange/preview.h"

#include <QDialog>
#include <QFutureWatcher>

#include <atomic>
#include <functional>

class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace cmhost {

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // What the dialog needs of the open database.
    struct Job {
        // The contacts there are, to find the ones the file repeats (on the window's thread).
        std::function<exchange::DuplicateIndex()> existing;
        // Imports the file in one transaction (on a thread of its own); `progress`
        // (0 to 1) returns false when the user stops it.
        std::function<exchange::ImportOutcome(const QByteArray &data, const exchange::ReadOptions &options,
                                              bool addDuplicates,
                                              const std::function<bool(double)> &progress)>
            run;
    };

    ImportDialog(const QString &path, QByteArray data, Job job, QWidget *parent = nullptr);
    ~ImportDialog() override;

    // Once the import went through (the dialog is then accepted).
    const exchange::ImportOutcome &outcome() const { return outcome_; }
    // The preview shown (for tests).
    const exchange::ImportPreview &preview() const { return preview_; }
    // True while a file is read or imported.
    bool busy() const;

signals:
    void previewShown();

private:
    void startPreview();
    void showPreview();
    void fillContacts();
    void fillMapping();
    void fillProblems();
    void fillDuplicates();
    void mappingChosen(int column, QComboBox *box);
    void startImport();
    void importDone();
    void stopOrClose();
    void setProgress(double fraction);

    QString path_;
    QByteArray data_;
    Job job_;
    exchange::ReadOptions options_;
    exchange::DuplicateIndex existing_;
    exchange::ImportPreview preview_;
    exchange::ImportOutcome outcome_;
    std::atomic<bool> stop_{false};
    QFutureWatcher<exchange::ImportPreview> previewWatcher_;
    QFutureWatcher<exchange::ImportOutcome> importWatcher_;

    QLabel *summary_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QTableWidget *contacts_ = nullptr;
    QTableWidget *mapping_ = nullptr;
    QListWidget *problems_ = nullptr;
    QTableWidget *duplicates_ = nullptr;
    QRadioButton *skip_ = nullptr;
    QRadioButton *add_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QDialogButtonBox *buttons_ = nullptr;
    QPushButton *import_ = nullptr;
};

} // namespace cmhost

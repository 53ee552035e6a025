// How cmhost's window copes with a large database: the time to open the
// database and show the window, to scroll the contact list a page at a time,
// and to jump anywhere in it, for a large database against a small one, in
// one run. The contact list reads only the rows it shows, so a ratio near 1
// (scrolling) means the size of the database does not matter; opening grows
// with the number of contacts (the lookup's IDs are read). Picking a contact
// makes it current by its row, so its ratio stays near 1 too.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/standin_window/bench_standin_window_contacts [CONTACTS]
// (default 100000, against 1000; under Xvfb without QT_QPA_PLATFORM it draws
// on the X server).
#include "model/host.h"
#include "window/contacttable.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace cmhost;

namespace {

struct Figures {
    double openMs = 0; // the database opened and the window shown, first paint included
    double pageMs = 0; // one page down, painted
    double jumpMs = 0; // to a row anywhere, painted
    double endMs = 0;  // to the last contact (Ctrl+End), painted
    double pickMs = 0; // a contact near the end made current (as a click does), panes read
    std::size_t rowsRead = 0;
};

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

Figures measure(const QString &file, int pages, int jumps, int picks)
{
    Figures f;
    QElapsedTimer t;
    t.start();
    auto host = std::make_shared<Host>(QStringLiteral("/tmp"));
    host->openDatabase(file);
    MainWindow window(host);
    window.show();
    window.repaint();
    QApplication::processEvents();
    f.openMs = ms(t);

    auto *list = window.findChild<QTableView *>(QStringLiteral("contactList"));
    QScrollBar *bar = list->verticalScrollBar();
    t.restart();
    for (int i = 0; i < pages; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        list->viewport()->repaint();
    }
    f.pageMs = ms(t) / pages;

    QRandomGenerator random(42);
    t.restart();
    for (int i = 0; i < jumps; ++i) {
        bar->setValue(random.bounded(bar->maximum() + 1));
        list->viewport()->repaint();
    }
    f.jumpMs = ms(t) / jumps;

    list->setFocus();
    t.restart();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(list, &end);
    list->viewport()->repaint();
    QApplication::processEvents();
    f.endMs = ms(t);

    // Contacts picked near the end of the list, where a search of the lookup
    // from its start would take longest.
    QAbstractItemModel *model = list->model();
    t.restart();
    for (int i = 0; i < picks; ++i)
        list->setCurrentIndex(model->index(model->rowCount() - 1 - i % 50, 0));
    f.pickMs = ms(t) / picks;
    f.rowsRead = window.contactTable()->rowsRead();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int large = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int small = 1000;
    QTemporaryDir dir;
    const QString smallFile = dir.filePath(QStringLiteral("small.cmdb"));
    const QString largeFile = dir.filePath(QStringLiteral("large.cmdb"));
    Store::create(smallFile, DemoOptions{small, 3});
    Store::create(largeFile, DemoOptions{large, 3});

    // Warm-up (fonts, styles, the file cache), then the figures.
    measure(smallFile, 20, 20, 100);
    const Figures s = measure(smallFile, 40, 200, 1000);
    const Figures l = measure(largeFile, 40, 200, 1000);

    std::printf("%-34s %12s %12s %8s\n", "", qPrintable(QString::number(small) + " contacts"),
                qPrintable(QString::number(large) + " contacts"), "ratio");
    auto line = [](const char *what, double a, double b) {
        std::printf("%-34s %9.2f ms %9.2f ms %8.2f\n", what, a, b, b / a);
    };
    line("open the database, show the window", s.openMs, l.openMs);
    line("one page down, painted", s.pageMs, l.pageMs);
    line("jump anywhere, painted", s.jumpMs, l.jumpMs);
    line("Ctrl+End to the last contact", s.endMs, l.endMs);
    line("a contact near the end picked", s.pickMs, l.pickMs);
    std::printf("rows read from the database: %zu of %d, %zu of %d\n", s.rowsRead, small, l.rowsRead, large);
    return 0;
}

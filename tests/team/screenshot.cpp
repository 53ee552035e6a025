// Two desktops on one database, side by side: desktop 2 holds a contact by
// hand; desktop 1 has recorded a call for every other contact (as Quorvane's
// walk does) and shows the held one, with who holds it; desktop 2 shows the
// records desktop 1 wrote. Rendered offscreen into one picture.
#include "model/host.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

using namespace cmhost;

namespace {

// Keeps the event loop turning for at least `ms` milliseconds. processEvents returns early when
// nothing is pending, hence the loop: timers and repaints that fall due later in the span still
// get handled.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which chooses its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: cmhost_team_screenshot DATABASE OUTPUT.png\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;
    // Points configuration at the temporary folder before a Host or window exists, so settings
    // kept under that variable stay out of the user's own. The folder is declared outside the try
    // block and so outlives both hosts.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    try {
        // Asks for 25 contacts and 3 users. The code below needs at least five contacts and two
        // users.
        Store::create(name, DemoOptions{25, 3}, true);
        auto users = Store::open(name)->users();
        auto a = std::make_shared<Host>(dir.filePath(QStringLiteral("a")));
        auto b = std::make_shared<Host>(dir.filePath(QStringLiteral("b")));
        a->openDatabase(name, users.at(0).id);
        b->openDatabase(name, users.at(1).id);
        MainWindow wa(a), wb(b);
        for (MainWindow *w : {&wa, &wb}) {
            w->resize(760, 560);
            w->show();
        }
        const std::vector<QString> ids = a->store()->contactIds();
        const QString held = ids.at(3), shown = ids.at(4);
        // The lock has to be taken before the walk, since the walk skips whatever is held at that
        // moment: contact 3 gets no date and no record, while contact 4, shown on desktop 2, gets
        // both.
        b->lockAsOtherUser(held);
        // Desktop 1's walk: each contact's lock, its date, its record.
        Store &store = *a->store();
        for (const QString &id : ids) {
            if (store.holderOf(id))
                continue;
            store.setFields(id, {{field::LastReach, QStringLiteral("2024-06-03T10:30:00")}},
                            DateWrite::OnlyLater);
            HistoryRow row;
            row.type = QStringLiteral("1");
            row.regarding = QStringLiteral("Renewal call");
            // The same moment as `when` below, in display form; change the two together, along
            // with the date written above.
            row.dateText = QStringLiteral("6/3/2024 10:30:00 AM");
            row.contactId = id;
            row.manager = users.at(0).id;
            row.when = QStringLiteral("2024-06-03T10:30:00");
            store.addHistory(row);
        }
        a->setCurrent(held);
        b->setCurrent(shown);
        // The walk wrote straight to the store, so each desktop polls for the other's changes.
        // Five rounds of 150 ms give the windows about 750 ms to load and repaint before they are
        // grabbed.
        for (int i = 0; i < 5; ++i) {
            a->pollOthers();
            b->pollOthers();
            settle(150);
        }
        const QPixmap left = wa.grab(), right = wb.grab();
        // The extra 30 is a 10-pixel margin left, between and right; the extra 60 is 50 for the
        // caption and 10 below. Two grabs of 760 by 560 give 1550 by 620, with the right one
        // starting at x = 780.
        QPixmap out(left.width() + right.width() + 30, std::max(left.height(), right.height()) + 60);
        out.fill(QColor(0x5a, 0x6b, 0x7c));
        QPainter p(&out);
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(10, 5, left.width(), 40), Qt::AlignVCenter,
                   QStringLiteral("Desktop 1 (%1): recorded for all contacts").arg(users.at(0).name));
        p.drawText(QRect(left.width() + 20, 5, right.width(), 40), Qt::AlignVCenter,
                   QStringLiteral("Desktop 2 (%1): holds a contact, sees the records").arg(users.at(1).name));
        p.drawPixmap(10, 50, left);
        p.drawPixmap(left.width() + 20, 50, right);
        // Finishes painting on the pixmap before it is saved.
        p.end();
        if (!out.save(QString::fromLocal8Bit(argv[2])))
            return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cmhost_team_screenshot: %s\n", e.what());
        return 1;
    }
    return 0;
}

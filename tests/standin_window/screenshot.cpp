// Takes pictures of cmhost's window, and of it beside Quorvane's after a
// recording, as a newcomer sees them in the demo: a lookup made in the contact
// manager, a call recorded for it in Quorvane, and the record in the contact
// manager's history pane.
//     xvfb-run -a build/tests/standin_window/cmhost_screenshot OUTPUT_FOLDER
// Not a test: the pictures are looked at. Quorvane runs in this process over the
// contact manager's own objects (the demo runs the two programs apart, over
// D-Bus; what they show is the same).
#include "fakeservices.h"

#include "app/Module1.h"
#include "model/progids.h"
#include "ui/main/mainwindowwidget.h"
#include "window/mainwindow.h"

#include "automation/qt/convert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace automation;

namespace {

// The event control on Quorvane's window: it registers, and nothing closes.
class EventControl : public Dispatch {
public:
    Variant invoke(std::u16string_view, CallKind, std::vector<Variant> &) override
    {
        raise(err::UnknownName);
    }
    Variant invokeId(std::int32_t id, std::vector<Variant> &) override
    {
        if (id == 1)
            return Variant::int32(1);
        if (id == 3)
            return Variant::boolean(true);
        return {};
    }
    void setEventSink(EventSink) override {}
};

void settle(int ms = 400)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A window's picture with a plain title bar above it, as a desktop frames it
// (in device pixels: the picture is as sharp as the screen).
QImage framed(QWidget *window)
{
    QPixmap shot = window->grab();
    const qreal dpr = shot.devicePixelRatio();
    shot.setDevicePixelRatio(1);
    const int bar = qRound((QFontMetrics(QApplication::font()).height() + 12) * dpr);
    QImage out(shot.width() + 2, shot.height() + bar + 1, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(0x4a, 0x52, 0x5c));
    QPainter p(&out);
    QFont bold = QApplication::font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * dpr);
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, out.width(), bar), Qt::AlignCenter, window->windowTitle());
    p.drawPixmap(1, bar, shot);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cmhost"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());

    // The demo's database: 60 contacts, 4 users.
    const QString file = dir.filePath(QStringLiteral("demo.cmdb"));
    cmhost::Store::create(file, cmhost::DemoOptions{60, 4});
    QDir().mkpath(dir.filePath(QStringLiteral("cm")));
    auto host = std::make_shared<cmhost::Host>(dir.filePath(QStringLiteral("cm")));
    host->openDatabase(file);
    ObjectFactory factory;
    cmhost::registerProgIds(host, factory);
    factory.registerProgId(u"ACTEVENTLib.ActEvent", [] { return std::make_shared<EventControl>(); });

    cmhost::MainWindow window(host);
    window.move(0, 0);
    window.show();

    // Quorvane on the toolbar, as its integration dialog puts it there.
    const QString icon = QStringLiteral(QUORVANE_SOURCE_DIR "/resources/quorvane.ico");
    Object aux = factory.create(u"ACTOLE.AUXCMDS");
    aux.call(u"AddAuxCommand", Text(u"Quorvane"), Text(u"/usr/bin/quorvane"), Text(u"/usr/bin"),
             Text(u"Quorvane"), Text(u"Click to launch Quorvane"), Text(us(icon)), Text(us(icon)), I2(1));
    aux.call(u"AddAuxCommandToToolbar", I2(1), Text(u"Quorvane"));
    aux.call(u"AddAuxCommandToToolsMenu", I2(1), Text(u"Quorvane"));

    bool ok = true;
    // The name search's question, and its answer when nothing matches.
    {
        auto shootModal = [&](const QString &name, const QString &typed) {
            QTimer::singleShot(300, [&, name, typed] {
                QWidget *dialog = QApplication::activeModalWidget();
                if (!dialog)
                    return;
                if (auto *edit = dialog->findChild<QLineEdit *>())
                    edit->setText(typed);
                settle(100);
                ok &= dialog->grab().save(out + QLatin1Char('/') + name);
                QTest::keyClick(dialog, Qt::Key_Return);
            });
        };
        shootModal(QStringLiteral("cmhost-lookup-by-name.png"), QStringLiteral("Zebedee"));
        QTimer::singleShot(900, [&] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                ok &= box->grab().save(out + QStringLiteral("/cmhost-no-match.png"));
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        window.findChild<QAction *>(QStringLiteral("actionLookupByName"))->trigger();
        settle();
    }

    // The newcomer's lookup: five contacts picked in the list.
    auto *list = window.findChild<QTableView *>(QStringLiteral("contactList"));
    settle();
    for (int row : {2, 5, 7, 11, 14}) {
        const QModelIndex index = list->model()->index(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, row == 2 ? Qt::NoModifier : Qt::ControlModifier,
                          list->visualRect(index).center());
    }
    window.findChild<QAction *>(QStringLiteral("actionLookupSelected"))->trigger();
    settle();
    ok &= window.grab().save(out + QStringLiteral("/cmhost-window.png"));

    // Its menus, opened one by one, side by side.
    {
        QList<QPixmap> menus;
        for (const char *name : {"fileMenu", "lookupMenu", "contactMenu", "toolsMenu", "helpMenu"}) {
            auto *menu = window.findChild<QMenu *>(QString::fromLatin1(name));
            menu->popup(window.mapToGlobal(QPoint(0, 0)));
            settle(100);
            menus << menu->grab();
            menu->close();
        }
        const int gap = 12;
        int width = gap, height = 0;
        for (const QPixmap &m : menus) {
            width += int(m.width() / m.devicePixelRatio()) + gap;
            height = std::max(height, int(m.height() / m.devicePixelRatio()) + 2 * gap);
        }
        QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(0xd9, 0xde, 0xe4));
        QPainter p(&sheet);
        int x = gap;
        for (const QPixmap &m : menus) {
            p.drawPixmap(
                QRect(x, gap, int(m.width() / m.devicePixelRatio()), int(m.height() / m.devicePixelRatio())),
                m);
            x += int(m.width() / m.devicePixelRatio()) + gap;
        }
        p.end();
        ok &= sheet.save(out + QStringLiteral("/cmhost-menus.png"));
    }

    // Quorvane, started now: a call completed for the current lookup.
    testing::FakeServices fakes;
    fakes.facts.programFolder = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(fakes.facts.programFolder);
    fakes.clock.moment = QDateTime::currentDateTime();
    fakes.settings.values[testing::FakeSettings::keyOf("Quorvane", "Settings", "Installed")] =
        QStringLiteral("1");
    app::Module1 module(factory, fakes.services);
    module.showMainForm = ui::showMainForm;
    module.Main();
    ui::MainWindowWidget *quorvane = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *q = qobject_cast<ui::MainWindowWidget *>(w))
            quorvane = q;
    if (!quorvane) {
        std::fprintf(stderr, "Quorvane's window did not open\n");
        return 1;
    }
    quorvane->move(window.frameGeometry().right() + 24, 0);
    quorvane->findChild<QRadioButton *>(QStringLiteral("optResult0"))->setChecked(true);
    quorvane->findChild<QRadioButton *>(QStringLiteral("optLookup"))->setChecked(true);
    quorvane->findChild<QPlainTextEdit *>(QStringLiteral("txtRegarding"))
        ->setPlainText(QStringLiteral("Spring price list sent, call back in May"));
    settle();
    const QImage before = framed(quorvane);

    quorvane->findChild<QAbstractButton *>(QStringLiteral("cmdOK"))->click();
    settle(600);
    const QImage after = framed(&window);

    // The two side by side: cmhost after OK, Quorvane as the user filled it in.
    const int gap = qRound(24 * window.devicePixelRatioF());
    QImage both(after.width() + before.width() + 3 * gap, std::max(before.height(), after.height()) + 2 * gap,
                QImage::Format_ARGB32_Premultiplied);
    both.fill(QColor(0xd9, 0xde, 0xe4));
    QPainter p(&both);
    p.drawImage(QPoint(gap, gap), after);
    p.drawImage(QPoint(2 * gap + after.width(), gap), before);
    p.end();
    ok &= both.save(out + QStringLiteral("/two-windows-after-recording.png"));
    return ok && fakes.programEnd.ended == 1 ? 0 : 1;
}

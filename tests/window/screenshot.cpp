// Takes pictures of the main window as it shows in the Call, Note and
// Attachment states, in the middle of an all-contacts recording of 2,000
// contacts, and of the message that ends the recording once Stop is pressed
// (also of the whole display then, with ImageMagick's import), over a
// recording contact manager with three users:
//     xvfb-run -a build/tests/window/quorvane_screenshot OUTPUT_FOLDER
// Not a test: the pictures are looked at.
#include "windowfixture.h"

#include "platform/qtservices.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <functional>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    testing::WindowFixture f;
    f.setUsers({{"u1", "Alice Martin"}, {"u2", "Bob Chen"}, {"u3", "Carol Diaz"}}, "u2");
    f.fakes.clock.moment = QDateTime::currentDateTime();
    f.load();
    f.w().show();
    f.w().activateWindow();

    auto shoot = [&](const QString &name) {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        return f.w().grab().save(out + QLatin1Char('/') + name);
    };
    bool ok = true;
    f.find<QPlainTextEdit>("txtRegarding")->setPlainText(QStringLiteral("Spring order confirmed"));
    ok &= shoot(QStringLiteral("main-window-call.png"));
    f.pick(QStringLiteral("Note"));
    f.find<QPlainTextEdit>("txtRegarding")
        ->setPlainText(QStringLiteral("Prefers calls after 10 am.\nSend the new price list in March."));
    ok &= shoot(QStringLiteral("main-window-note.png"));
    f.pick(QStringLiteral("Attachment"));
    f.w().setText(ui::Ctl::txtLocation, QStringLiteral("/home/bob/Documents/price-list-2026.pdf"));
    ok &= shoot(QStringLiteral("main-window-attachment.png"));

    // Mid-walk: the window shows the walk's progress and Stop, and stays
    // live (a host double that takes 2 ms a contact stands in for the
    // contact manager). Then Stop, and the message that ends a stopped walk,
    // shown as the program shows it.
    f.pick(QStringLiteral("Call"));
    f.find<QPlainTextEdit>("txtRegarding")->setPlainText(QStringLiteral("Price list 2026 sent"));
    f.w().choose(ui::Ctl::optAll);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    f.setContacts(2000);
    f.host.contact->handles(u"MoveNext", [&f](std::vector<automation::Variant> &) {
        ++f.position;
        QThread::usleep(2000);
        return automation::Variant();
    });
    auto screen = [&](const QString &name) {
        if (qEnvironmentVariableIsSet("DISPLAY"))
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         out + QLatin1Char('/') + name});
    };
    bool taken = false, stoppedShown = false;
    QTimer::singleShot(2500, &f.w(), [&] {
        taken = f.w().grab().save(out + QStringLiteral("/main-window-progress.png"));
        screen(QStringLiteral("screen-progress.png"));
        f.find<QPushButton>("cmdStop")->click();
    });
    f.fakes.messageBox.onShow = [&](const testing::ShownBox &box) {
        // The box as the program shows it, pictured over the window, then closed.
        QTimer::singleShot(300, [&] {
            if (QWidget *shown = QApplication::activeModalWidget()) {
                stoppedShown = shown->grab().save(out + QStringLiteral("/walk-stopped-box.png"));
                screen(QStringLiteral("screen-walk-stopped.png"));
                shown->close();
            }
        });
        platform::QtMessageBox().show(box.prompt, box.buttons, box.title);
    };
    f.find<QPushButton>("cmdOK")->click();
    ok &= taken && stoppedShown;
    return ok ? 0 : 1;
}

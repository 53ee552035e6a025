// Takes pictures of the main window as it shows in the Call, Note and
// Attachment states, and in the middle of an all-contacts recording of 2,000
// contacts (also of the whole display then, with ImageMagick's import), over a
// recording contact manager with three users:
//     xvfb-run -a build/tests/window/quorvane_screenshot OUTPUT_FOLDER
// Not a test: the pictures are looked at.
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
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

    // Mid-walk: the count of contacts done, painted by the walk itself (a
    // clock of 5 ms a contact stands in for the contact manager's time).
    f.pick(QStringLiteral("Call"));
    f.find<QPlainTextEdit>("txtRegarding")->setPlainText(QStringLiteral("Price list 2026 sent"));
    f.w().choose(ui::Ctl::optAll);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    f.setContacts(2000);
    bool taken = false;
    f.w().progress().elapsed = [&] {
        // Once the count has been shown for a while (outside any painting).
        if (!taken && f.position >= 1010) {
            taken = true;
            ok &= f.w().grab().save(out + QStringLiteral("/main-window-progress.png"));
            // What the display shows meanwhile: the walk painted the window
            // itself (a separate process; no event of this one is handled).
            if (qEnvironmentVariableIsSet("DISPLAY"))
                QProcess::execute(QStringLiteral("import"),
                                  {QStringLiteral("-window"), QStringLiteral("root"),
                                   out + QStringLiteral("/screen-progress.png")});
        }
        return qint64(f.position) * 5;
    };
    f.find<QPushButton>("cmdOK")->click();
    ok &= taken;
    return ok ? 0 : 1;
}

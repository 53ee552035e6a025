// Texts that fit where they are shown, in every window and in a few locales:
// captions, buttons and links end inside their box and inside the window
// (ink included: the last letter's right side too), wrapped texts inside
// their height, and the pickers' dates and times before their arrows.
#include "windowfixture.h"

#include "ui/fonts.h"

#include "ui/dialogs/frmAbout.h"
#include "ui/dialogs/frmIntegrate.h"
#include "ui/dialogs/frmSettings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <memory>

using testing::WindowFixture;
using testing::withoutAccessKey;
using ui::inkWidth;

namespace {

// The width the window shows of a control: up to its own right edge or the
// window's, whichever comes first.
int shownWidth(QWidget *w)
{
    QWidget *area = w->window();
    if (auto *main = qobject_cast<QMainWindow *>(area))
        area = main->centralWidget();
    const int left = w->mapTo(area, QPoint(0, 0)).x();
    return std::min(w->width(), area->width() - left);
}

// Every text a window shows, checked against its box.
QStringList problemsOf(QWidget *window)
{
    QStringList problems;
    auto report = [&](QWidget *w, const QString &text, int needed, int room) {
        if (needed > room)
            problems << QStringLiteral("%1/%2 \"%3\": %4 > %5")
                            .arg(window->objectName(), w->objectName(), text)
                            .arg(needed)
                            .arg(room);
    };
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (l->window() != window || l->isHidden() || l->text().isEmpty() ||
            l->objectName().startsWith(QLatin1String("lblResult")) || l->objectName().isEmpty())
            continue;
        const QFontMetrics fm(l->font());
        const QString text = l->buddy() ? withoutAccessKey(l->text()) : l->text();
        if (l->wordWrap()) {
            const int height =
                fm.boundingRect(QRect(0, 0, l->width(), INT_MAX), Qt::TextWordWrap, text).height();
            report(l, text, height, l->height());
            continue;
        }
        const int room = (l->alignment() & Qt::AlignRight) ? l->width() : shownWidth(l);
        report(l, text, inkWidth(fm, text), room);
    }
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->window() != window || b->isHidden())
            continue;
        const int margin = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        report(b, b->text(), inkWidth(QFontMetrics(b->font()), withoutAccessKey(b->text())) + margin,
               b->width());
    }
    for (QGroupBox *g : window->findChildren<QGroupBox *>()) {
        if (g->window() != window || g->title().isEmpty())
            continue;
        QStyleOptionGroupBox option;
        option.initFrom(g);
        option.text = g->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label =
            g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
        report(g, g->title(), label.right() + 1, g->width());
    }
    return problems;
}

// The part of a shown picker that shows its text: its line edit as Qt laid
// it out for the style, less the text's margins and the two pixels each side
// by which a line edit insets its text.
int pickerRoom(QAbstractSpinBox *picker)
{
    auto *edit = picker->findChild<QLineEdit *>();
    const QMargins margins = edit->textMargins();
    return edit->contentsRect().width() - margins.left() - margins.right() - 4;
}

} // namespace

class TestFit : public QObject {
    Q_OBJECT
    QString defaultStyle;
private slots:
    void initTestCase() { defaultStyle = QApplication::style()->name(); }
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        QApplication::setStyle(defaultStyle);
    }
    void textsFit_data();
    void textsFit();
    void timePickerFormat_data();
    void timePickerFormat();
};

void TestFit::textsFit_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("style"); // "" for the platform's own
    for (const char *name : {"en_US", "de_DE", "fr_FR", "ja_JP",
                             "fr_CA",  // a long time format, "HH 'h' mm 'min' ss 's'"
                             "hu_HU",  // a long date, "2026. 12. 28."
                             "sq_AL"}) // long morning and afternoon texts, "E PARADITES"
        QTest::newRow(name) << QString::fromLatin1(name) << QString();
    // A style of wide step buttons and generous padding (adwaita-qt6).
    for (const char *name : {"en_US", "fr_CA", "hu_HU", "sq_AL"})
        QTest::newRow(qPrintable(QStringLiteral("%1, Adwaita-Dark").arg(QLatin1String(name))))
            << QString::fromLatin1(name) << QStringLiteral("Adwaita-Dark");
}

void TestFit::textsFit()
{
    QFETCH(QString, locale);
    QFETCH(QString, style);
    if (!style.isEmpty()) {
        QVERIFY2(QStyleFactory::keys().contains(style, Qt::CaseInsensitive),
                 qPrintable(style + " is missing (scripts/deps.sh installs adwaita-qt6)"));
        QApplication::setStyle(style);
    }
    QLocale::setDefault(QLocale(locale));
    WindowFixture f;
    f.load();
    f.w().show();
    QStringList problems = problemsOf(&f.w());

    // Every date of the year and the widest times of day, in the picker's format.
    auto *date = f.find<QDateEdit>("DTPicker1");
    for (int month = 1; month <= 12; ++month)
        for (int day : {1, 28}) {
            date->setDate(QDate(2026, month, day));
            const int needed = inkWidth(QFontMetrics(date->font()), date->text());
            if (needed > pickerRoom(date))
                problems << QStringLiteral("DTPicker1 \"%1\": %2 > %3")
                                .arg(date->text())
                                .arg(needed)
                                .arg(pickerRoom(date));
        }
    auto *time = f.find<QTimeEdit>("DTPicker2");
    for (const QTime &t : {QTime(0, 0, 0), QTime(12, 58, 58), QTime(23, 58, 58), QTime(10, 0, 0)}) {
        time->setTime(t);
        const int needed = inkWidth(QFontMetrics(time->font()), time->text());
        if (needed > pickerRoom(time))
            problems << QStringLiteral("DTPicker2 \"%1\": %2 > %3")
                            .arg(time->text())
                            .arg(needed)
                            .arg(pickerRoom(time));
    }

    ui::frmAbout about(f.module, &f.w());
    about.setAttribute(Qt::WA_DeleteOnClose, false);
    about.Form_Load();
    ui::frmSettings settings(f.module, &f.w());
    settings.Form_Load();
    ui::frmIntegrate integrate(f.module, &f.w());
    integrate.Form_Load();
    for (QDialog *dialog : std::initializer_list<QDialog *>{&about, &settings, &integrate}) {
        dialog->show();
        problems += problemsOf(dialog);
        dialog->hide();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1String("\n"))));
}

// The time picker shows the locale's short time with seconds after the
// minutes, or the 24-hour clock where the day's halves are named at length.
void TestFit::timePickerFormat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown"); // 23:05:09
    // clang-format off
    QTest::newRow("en_US") << "en_US" << "11:05:09 PM";
    QTest::newRow("de_DE") << "de_DE" << "23:05:09";
    QTest::newRow("fi_FI, dots") << "fi_FI" << "23.05.09";
    QTest::newRow("zh_TW, the day's half first") << "zh_TW" << QString::fromUtf8("下午11:05:09");
    QTest::newRow("sq_AL, long halves") << "sq_AL" << "23:05:09";
    // clang-format on
}

void TestFit::timePickerFormat()
{
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    QLocale::setDefault(QLocale(locale));
    WindowFixture f;
    auto *time = f.find<QTimeEdit>("DTPicker2");
    time->setTime(QTime(23, 5, 9));
    QCOMPARE(time->text(), shown);
    QCOMPARE(time->time(), QTime(23, 5, 9));
}

QTEST_MAIN(TestFit)
#include "tst_fit.moc"

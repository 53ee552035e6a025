// The main window's layout as built: every control at its place and size, its
// initial caption and state, the keyboard order, Enter and
// Esc, the menus, the web link, and a font that fits every caption.
#include "windowfixture.h"

#include "texts/maker.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>
#include <QtTest>

using testing::WindowFixture;
using testing::withoutAccessKey;
using ui::MainWindowWidget;

namespace {

// Sends Tab to the focused widget `presses` times and lists the object name that has the focus
// after each press, or an empty string where nothing has it. The widget the walk starts from is
// not listed, so a full round ends with its name. The caller must have the window active and the
// starting widget focused.
QStringList focusOrder(WindowFixture &f, int presses)
{
    QStringList names;
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        names << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    // The focus is read from QApplication, so the fixture itself goes unused here.
    Q_UNUSED(f);
    return names;
}

// Shows the window and waits until it is the active one. In an inactive window setFocus() only
// notes the widget for later and QApplication::focusWidget() does not return it, so tests that
// follow the focus call this first.
void showActive(WindowFixture &f)
{
    f.w().show();
    f.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));
}

} // namespace

// Each test builds its own WindowFixture, so clicks, resizes and a closed window are not carried
// into the next test through the fixture. Only geometry_data() has none: Qt Test pairs it with
// geometry() by the _data suffix and runs geometry() once for each of its rows.
class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void initialState();
    void clientAreaAndWindowFrame();
    void resizeKeepsPlaces();
    void separatorLines();
    void optionButtonsShowOnlyTheirCircle();
    void keyboardOrder();
    void enterPressesOkUnlessNote();
    void enterOnAFocusedButtonPressesIt();
    void escapeDoesNotCancel();
    void menus();
    void webLink();
    void fontFitsEveryCaption();
    void frameCaptionEndsBeforeActivityList();
};

// The row's tag is the control's object name, which geometry() uses to find it. The four numbers
// are in twips and relative to the container named in the row, which must be the control's direct
// parent.
void TestLayout::geometry_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    const QString win = QStringLiteral("client");
    const QString f1 = QStringLiteral("Frame1");
    const QString f2 = QStringLiteral("Frame2");
    // A child of the client area, not of Frame2, though it lies across that frame's top edge: it
    // spans 180 to 495 and the frame starts at 240. frameCaptionEndsBeforeActivityList() checks
    // that it leaves the caption free.
    QTest::newRow("lstActivities") << win << 1830 << 180 << 1215 << 315;
    QTest::newRow("Frame2") << win << 480 << 240 << 4455 << 2655;
    QTest::newRow("Label4") << f2 << 120 << 360 << 1395 << 255;
    QTest::newRow("txtRegarding") << f2 << 120 << 600 << 4140 << 285;
    // Label10, txtLocation and cmdBrowse share their space with the result controls: txtLocation
    // spans 1080 to 1365, while optResult0 starts at 1260. They are hidden in the window as built,
    // which initialState() checks.
    QTest::newRow("Label10") << f2 << 120 << 840 << 3255 << 255;
    QTest::newRow("Label5") << f2 << 120 << 1000 << 1635 << 195;
    QTest::newRow("txtLocation") << f2 << 120 << 1080 << 3255 << 285;
    QTest::newRow("cmdBrowse") << f2 << 3480 << 1080 << 795 << 285;
    QTest::newRow("optResult0") << f2 << 120 << 1260 << 255 << 315;
    QTest::newRow("lblResult0") << f2 << 420 << 1320 << 915 << 255;
    QTest::newRow("optResult1") << f2 << 120 << 1530 << 195 << 255;
    QTest::newRow("lblResult1") << f2 << 420 << 1560 << 855 << 195;
    QTest::newRow("optResult2") << f2 << 2520 << 1260 << 255 << 255;
    QTest::newRow("lblResult2") << f2 << 2820 << 1290 << 1095 << 195;
    QTest::newRow("optResult3") << f2 << 2520 << 1500 << 255 << 315;
    QTest::newRow("lblResult3") << f2 << 2820 << 1545 << 1095 << 195;
    QTest::newRow("Label6") << f2 << 120 << 1920 << 615 << 255;
    QTest::newRow("Label7") << f2 << 2520 << 1920 << 1395 << 255;
    QTest::newRow("DTPicker1") << f2 << 120 << 2160 << 1305 << 315;
    QTest::newRow("DTPicker2") << f2 << 2520 << 2160 << 1290 << 315;
    QTest::newRow("Frame1") << win << 480 << 3000 << 2235 << 1395;
    QTest::newRow("optContact") << f1 << 240 << 300 << 255 << 315;
    QTest::newRow("Label1") << f1 << 540 << 340 << 1335 << 255;
    QTest::newRow("optLookup") << f1 << 240 << 660 << 255 << 255;
    QTest::newRow("Label2") << f1 << 540 << 690 << 1575 << 255;
    QTest::newRow("optAll") << f1 << 240 << 1020 << 255 << 255;
    QTest::newRow("Label3") << f1 << 540 << 1040 << 1335 << 255;
    QTest::newRow("Label9") << win << 3000 << 3120 << 1935 << 255;
    QTest::newRow("lstManager") << win << 3000 << 3360 << 1935 << 315;
    QTest::newRow("cmdOK") << win << 3480 << 4080 << 1095 << 375;
    QTest::newRow("cmdCancel") << win << 3480 << 4560 << 1095 << 375;
    QTest::newRow("lblMore") << win << 2100 << 5295 << 1545 << 255;
    // The box ends at 3720 + 1755 = 5475 twips, or pixel 365, past the 356 pixels of the client
    // area. That the text in it still ends in view is checked in webLink() and
    // fontFitsEveryCaption().
    QTest::newRow("lblLink") << win << 3720 << 5295 << 1755 << 255;
}

void TestLayout::geometry()
{
    QFETCH(QString, container);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    WindowFixture f;
    QWidget *w = f.find(QTest::currentDataTag());
    // A null w has to end the row here, since the next line dereferences it.
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), container);
    // 15 twips to a pixel, rounded.
    const QRect expected(qRound(left / 15.0), qRound(top / 15.0), qRound(width / 15.0),
                         qRound(height / 15.0));
    // Place and size are rounded separately; the size is not taken from rounded edges. Label1 is
    // at 540, 340 with size 1335 by 255: 36, 22.67 rounded to 23, 89 and 17 pixels.
    QCOMPARE(w->geometry(), expected);
}

// Checks the window before load() is called, so both lists must still be empty.
void TestLayout::initialState()
{
    WindowFixture f;
    QCOMPARE(f.w().windowTitle(), QStringLiteral("Quorvane!"));
    // The texts are compared raw, with the & that marks the access key, so moving a key to another
    // letter fails the test too.
    const QList<std::pair<const char *, QString>> captions = {
        {"Frame2", "Acti&vity type :"},
        {"Label4", "&Regarding :"},
        {"Label10", "Location of the attachment :"},
        {"Label5", "Results :"},
        {"cmdBrowse", "Browse"},
        {"lblResult0", "Completed"},
        {"lblResult1", "Attempted"},
        {"lblResult2", "Received call"},
        {"lblResult3", "Left message"},
        {"Label6", "&Date :"},
        {"Label7", "&Time :"},
        {"Frame1", "Record History for"},
        {"Label1", "Current &Contact"},
        {"Label2", "Current &Lookup"},
        {"Label3", "&All contacts"},
        {"Label9", "Record Manager :"},
        {"cmdOK", "&OK"},
        {"cmdCancel", "&Cancel"},
        {"lblMore", "More at"},
        {"lblLink", QString::fromUtf16(maker::webHost)},
    };
    // The caption is a label's text, a button's text or a group box's title. A widget of another
    // kind leaves `shown` empty and fails against a caption that has text.
    for (const auto &[name, caption] : captions) {
        QWidget *w = f.find(name);
        QString shown;
        if (auto *l = qobject_cast<QLabel *>(w))
            shown = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            shown = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            shown = g->title();
        QCOMPARE(shown, caption);
    }
    // The window has not been shown, so isVisible() would be false for every control. isHidden()
    // tells whether the control itself is hidden.
    for (const char *hidden : {"Label10", "txtLocation", "cmdBrowse"})
        QVERIFY2(f.find(hidden)->isHidden(), hidden);
    QVERIFY(f.find<QRadioButton>("optResult0")->isChecked());
    QVERIFY(f.find<QRadioButton>("optContact")->isChecked());
    QVERIFY(f.find<QPushButton>("cmdOK")->isDefault());
    QVERIFY(!f.find<QPushButton>("cmdCancel")->isDefault());
    QCOMPARE(f.find<QComboBox>("lstActivities")->count(), 0);
    QCOMPARE(f.find<QComboBox>("lstManager")->count(), 0);
    QVERIFY(!f.find<QComboBox>("lstActivities")->isEditable());
    QVERIFY(!f.find<QComboBox>("lstManager")->isEditable());
    QCOMPARE(f.find<QPlainTextEdit>("txtRegarding")->toPlainText(), QString());
    // The mask drops the vertical bits, which would otherwise make the comparison fail.
    QCOMPARE(f.find<QLabel>("lblMore")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QVERIFY(f.find<QDateEdit>("DTPicker1")->calendarPopup());
    QVERIFY(f.find<QTimeEdit>("DTPicker2"));
    QVERIFY(!f.w().windowIcon().isNull());
}

// The window must be on screen first, because the central widget gets its final size only when the
// main window is laid out.
void TestLayout::clientAreaAndWindowFrame()
{
    WindowFixture f;
    f.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    QCOMPARE(f.w().centralWidget()->size(), QSize(356, 368));
    const Qt::WindowFlags flags = f.w().windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes would fix the window's size.
    QVERIFY(f.w().minimumSize() != f.w().maximumSize()); // resizable
}

// Records where the controls are, then makes the window larger and smaller and expects no control
// to move or stretch.
void TestLayout::resizeKeepsPlaces()
{
    WindowFixture f;
    f.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    QMap<QString, QRect> before;
    const QStringList containers = {"client", "Frame1", "Frame2"};
    // findChildren() also returns the inner parts of compound controls, such as a text box's
    // viewport. Those may change with their control, so only direct children of the three
    // containers are kept.
    for (QWidget *w : f.w().centralWidget()->findChildren<QWidget *>())
        if (containers.contains(w->parentWidget()->objectName()))
            before[w->objectName()] = w->geometry();
    // Keeps the test from passing on an almost empty map: geometry_data() alone names 33 controls.
    QVERIFY(before.size() > 30);
    // One size is larger than the 356 by 368 client area in both directions, the other smaller in
    // both.
    for (const QSize size : {QSize(600, 500), QSize(200, 150)}) {
        f.w().resize(size);
        // Lets pending layout work run before the places are compared.
        QCoreApplication::processEvents();
        for (QWidget *w : f.w().centralWidget()->findChildren<QWidget *>())
            if (containers.contains(w->parentWidget()->objectName()))
                QCOMPARE(w->geometry(), before[w->objectName()]);
    }
}

// A grey line directly above a white one gives the look of a groove. At 360 pixels both reach past
// the 356 pixels of the client area, so they cross all of it.
void TestLayout::separatorLines()
{
    WindowFixture f;
    QWidget *line1 = f.find("Line1");
    QWidget *line2 = f.find("Line2");
    QCOMPARE(line1->geometry(), QRect(0, 0, 360, 1));
    QCOMPARE(line2->geometry(), QRect(0, 1, 360, 1));
    // grab() renders the widget into a pixmap, so the window need not be shown.
    QCOMPARE(line1->grab().toImage().pixelColor(5, 0), QColor(0x80, 0x80, 0x80));
    QCOMPARE(line2->grab().toImage().pixelColor(5, 0), QColor(0xFF, 0xFF, 0xFF));
}

// The captions are separate labels beside the buttons. The buttons have no text and are at most 17
// pixels wide, which is 255 twips, so that they do not cover those labels.
void TestLayout::optionButtonsShowOnlyTheirCircle()
{
    WindowFixture f;
    for (const char *name :
         {"optResult0", "optResult1", "optResult2", "optResult3", "optContact", "optLookup", "optAll"}) {
        auto *b = f.find<QRadioButton>(name);
        QVERIFY2(b->text().isEmpty(), name);
        QVERIFY2(b->width() <= 17, name);
    }
    // The two groups are separate: choosing a target keeps the result.
    f.find<QRadioButton>("optAll")->click();
    // optResult0 is chosen from the start. It must stay chosen, while optContact, in the same
    // group as optAll, must give way.
    QVERIFY(f.find<QRadioButton>("optResult0")->isChecked());
    QVERIFY(!f.find<QRadioButton>("optContact")->isChecked());
}

void TestLayout::keyboardOrder()
{
    WindowFixture f;
    f.load(); // the Call state: the location inputs hidden
    showActive(f);
    // Nine presses make a full round, so the list ends with the control the walk starts from.
    // Hidden controls take no focus, which is why txtLocation and cmdBrowse are absent.
    f.find("lstActivities")->setFocus();
    // Of each group of options only the chosen one is a stop (the arrow keys
    // move within the group), as on the platform the window comes from.
    QCOMPARE(focusOrder(f, 9), QStringList({"txtRegarding", "optResult0", "DTPicker1", "optContact", "cmdOK",
                                            "cmdCancel", "DTPicker2", "lstManager", "lstActivities"}));
    // A new choice must move the group's stop to the chosen button. The focus is then set back, so
    // that the walk starts from the same place as before.
    f.find<QRadioButton>("optResult2")->click();
    f.find<QRadioButton>("optAll")->click();
    f.find("lstActivities")->setFocus();
    QCOMPARE(focusOrder(f, 5), QStringList({"txtRegarding", "optResult2", "DTPicker1", "optAll", "cmdOK"}));
    // The arrow keys move the choice within a group.
    f.find("optAll")->setFocus();
    // optLookup is the button directly above optAll, at 660 against 1020 twips.
    QTest::keyClick(f.find("optAll"), Qt::Key_Up);
    QVERIFY(f.find<QRadioButton>("optLookup")->isChecked());

    // In the Attachment state the location box and Browse follow the record manager.
    f.pick(QStringLiteral("Attachment"));
    f.find("lstManager")->setFocus();
    QCOMPARE(focusOrder(f, 3), QStringList({"txtLocation", "cmdBrowse", "lstActivities"}));
}

// Walks one window through the states Call, Note, Call and Attachment. The spy counts the presses
// of OK and is cleared between steps, so each count covers only the keys sent since then.
void TestLayout::enterPressesOkUnlessNote()
{
    WindowFixture f;
    f.load();
    showActive(f);
    QSignalSpy ok(f.find<QPushButton>("cmdOK"), &QPushButton::clicked);
    auto *regarding = f.find<QPlainTextEdit>("txtRegarding");
    regarding->setFocus();
    QTest::keyClicks(regarding, QStringLiteral("first"));
    QTest::keyClick(regarding, Qt::Key_Return);
    QCOMPARE(ok.count(), 1);
    // The key must go to the button alone: a line break added to the text would show here.
    QCOMPARE(regarding->toPlainText(), QStringLiteral("first"));

    // Note: no default button, Enter starts a new line.
    f.pick(QStringLiteral("Note"));
    ok.clear();
    // The text and the cursor behind it remain from the first step, so the new line comes after
    // "first".
    regarding->setFocus();
    QTest::keyClick(regarding, Qt::Key_Return);
    QTest::keyClicks(regarding, QStringLiteral("second"));
    QCOMPARE(ok.count(), 0);
    QCOMPARE(regarding->toPlainText(), QStringLiteral("first\nsecond"));
    // Enter elsewhere does not press OK either.
    f.find("lstManager")->setFocus();
    QTest::keyClick(f.find("lstManager"), Qt::Key_Return);
    QCOMPARE(ok.count(), 0);

    // Back to Call: Enter in the box presses OK again, also on the keypad.
    f.pick(QStringLiteral("Call"));
    regarding->setFocus();
    // Qt has separate codes for the two keys, Key_Return for the main one and Key_Enter for the
    // keypad, so handling one does not cover the other.
    QTest::keyClick(regarding, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(ok.count(), 1);

    // Attachment: Enter in the location box presses OK.
    f.pick(QStringLiteral("Attachment"));
    ok.clear();
    auto *location = f.find<QLineEdit>("txtLocation");
    location->setFocus();
    QTest::keyClick(location, Qt::Key_Return);
    QCOMPARE(ok.count(), 1);
}

// OK is the window's default button, but a focused button takes Enter for itself: Cancel must be
// pressed here.
void TestLayout::enterOnAFocusedButtonPressesIt()
{
    WindowFixture f;
    f.load();
    showActive(f);
    QSignalSpy cancel(f.find<QPushButton>("cmdCancel"), &QPushButton::clicked);
    f.find("cmdCancel")->setFocus();
    QTest::keyClick(f.find("cmdCancel"), Qt::Key_Return);
    QCOMPARE(cancel.count(), 1);
    // Cancel unloads the window, which ends the program.
    QCOMPARE(f.fakes.programEnd.ended, 1);
}

// Tries Escape from a text box, from both buttons and from a list, since each kind of control may
// handle the key in its own way.
void TestLayout::escapeDoesNotCancel()
{
    WindowFixture f;
    f.load();
    showActive(f);
    QSignalSpy ok(f.find<QPushButton>("cmdOK"), &QPushButton::clicked);
    QSignalSpy cancel(f.find<QPushButton>("cmdCancel"), &QPushButton::clicked);
    for (const char *name : {"txtRegarding", "cmdOK", "cmdCancel", "lstManager"}) {
        f.find(name)->setFocus();
        QTest::keyClick(f.find(name), Qt::Key_Escape);
    }
    // Counts cannot be negative, so a sum of zero means that neither button was pressed.
    QCOMPARE(ok.count() + cancel.count(), 0);
    QCOMPARE(f.fakes.programEnd.ended, 0);
    // Catches a window that closes or hides without a click on either button.
    QVERIFY(f.w().isVisible());
}

void TestLayout::menus()
{
    WindowFixture f;
    auto *options = f.find<QMenu>("mnuOptions");
    auto *help = f.find<QMenu>("mnuHelp");
    QVERIFY(options && help);
    // Comparing the list of actions checks the menus' order and that there are no others.
    QCOMPARE(f.w().menuBar()->actions(), QList<QAction *>({options->menuAction(), help->menuAction()}));
    QCOMPARE(options->title(), QStringLiteral("Options"));
    QCOMPARE(help->title(), QStringLiteral("Help"));
    // The size comes first: a failed QCOMPARE leaves the test, so the indexing below cannot run
    // past the end.
    QCOMPARE(options->actions().size(), 2);
    QCOMPARE(options->actions()[0]->objectName(), QStringLiteral("mnuReceived"));
    QCOMPARE(options->actions()[0]->text(), QStringLiteral("Received Calls..."));
    QCOMPARE(options->actions()[1]->objectName(), QStringLiteral("mnuIntegrate"));
    QCOMPARE(options->actions()[1]->text(), QStringLiteral("Integrate with ACT!"));
    QCOMPARE(help->actions().size(), 1);
    QCOMPARE(help->actions()[0]->objectName(), QStringLiteral("mnuAbout"));
    QCOMPARE(help->actions()[0]->text(), QStringLiteral("About..."));
    QCOMPARE(help->actions()[0]->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(options->actions()[0]->shortcut().isEmpty());
}

void TestLayout::webLink()
{
    WindowFixture f;
    auto *link = f.find<QLabel>("lblLink");
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(link->font().underline());
    // As large as the window's font, or smaller where the host name needs it.
    QVERIFY(link->font().pixelSize() <= 11);
    // The upper limit of 11 pixels is the window's own font size, 8.25 * 96 / 72. The lower one
    // keeps the shrunken text from becoming too small.
    QVERIFY(link->font().pixelSize() >= 8);
    QVERIFY(!f.find<QLabel>("lblMore")->font().underline());
    QCOMPARE(f.find<QLabel>("lblMore")->cursor().shape(), Qt::ArrowCursor);

    // As drawn, the host name's last letter and its underline keep clear of
    // the window's right edge: the last four columns of the link's row show
    // only the window's background.
    f.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    QWidget *client = f.w().centralWidget();
    const QImage drawn = client->grab().toImage();
    // The link's box is cut to the part in view. It starts at 248, 353 with size 117 by 17; within
    // 356 by 368 that leaves 108 by 15.
    const QRect row = QRect(link->mapTo(client, QPoint(0, 0)), link->size()).intersected(client->rect());
    // An empty row would skip the loops below and let the test pass without looking at a pixel.
    QVERIFY(!row.isEmpty());
    const QRgb background = client->palette().color(QPalette::Window).rgb();
    QStringList ink;
    // Looks at columns 352 to 355. The grabbed image is in device pixels, so each point is scaled
    // first: at a ratio of 2, column 352 is read at 704. Every stray point is collected, so a
    // failure shows where the ink lies.
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = client->width() - 4; x < client->width(); ++x)
            if (drawn.pixel((QPointF(x, y) * drawn.devicePixelRatio()).toPoint()) != background)
                ink << QStringLiteral("(%1, %2)").arg(x).arg(y);
    QVERIFY2(ink.isEmpty(), qPrintable(ink.join(QLatin1Char(' '))));
}

// Every caption the window can show, in the font it shows it in, fits its box.
void TestLayout::fontFitsEveryCaption()
{
    WindowFixture f;
    f.load();
    // Misfits are gathered and reported together at the end, so one run names all of them.
    QStringList problems;
    // `margin` is the width the control needs for itself beside the text. The access-key mark is
    // taken out before measuring because it is not drawn, and a text exactly as wide as its box
    // still fits. The line height is checked for labels only.
    auto check = [&](QWidget *w, const QString &caption, int margin) {
        const QFontMetrics fm(w->font());
        const int needed = fm.horizontalAdvance(withoutAccessKey(caption)) + margin;
        if (needed > w->width())
            problems << QStringLiteral("%1 \"%2\": %3 > %4")
                            .arg(w->objectName(), caption)
                            .arg(needed)
                            .arg(w->width());
        if (qobject_cast<QLabel *>(w) && fm.height() > w->height())
            problems
                << QStringLiteral("%1: line %2 > %3").arg(w->objectName()).arg(fm.height()).arg(w->height());
    };
    // The result labels change their captions with the activity, so they are left to the loop over
    // captionsOf, which tries every caption they can take.
    for (QLabel *l : f.w().findChildren<QLabel *>()) {
        if (l->objectName().startsWith(QLatin1String("lblResult")))
            continue;
        check(l, l->text(), 0);
        // Nothing reaches past the client area's right edge.
        const QFontMetrics fm(l->font());
        // Needed besides check(), as a box may itself reach past the client area: lblLink is 117
        // pixels wide, but from 248 only 108 are in view. Right-aligned labels are passed over,
        // since their text does not begin at the box's left edge.
        const int right = l->mapTo(f.w().centralWidget(), QPoint(0, 0)).x() + fm.horizontalAdvance(l->text());
        if (!(l->alignment() & Qt::AlignRight) && right > MainWindowWidget::clientSize().width())
            problems << QStringLiteral("%1 ends at %2").arg(l->objectName()).arg(right);
    }
    // The captions each result can take: 0 Completed, Held, Done, Sent; 1
    // Attempted, Not held, Not done; 2 Received call; 3 Left message.
    const QList<QList<int>> captionsOf = {{8, 31, 33, 35}, {9, 32, 34}, {10}, {11}};
    // i is the result's number and k the number of a caption in the module's texts. For i = 1, the
    // label of 855 twips, or 57 pixels, must hold texts 9, 32 and 34.
    for (int i = 0; i < 4; ++i)
        for (int k : captionsOf[i])
            check(f.find(qPrintable(QStringLiteral("lblResult%1").arg(i))), f.module.text(std::int16_t(k)),
                  0);
    // The margin is counted once for each side of the text.
    for (QPushButton *b : f.w().findChildren<QPushButton *>())
        check(b, b->text(), 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b));
    // A list's entries and the pickers' texts fit the part that shows them.
    auto *box = f.find<QComboBox>("lstActivities");
    QStyleOptionComboBox boxOption;
    boxOption.initFrom(box);
    const QRect field =
        box->style()->subControlRect(QStyle::CC_ComboBox, &boxOption, QStyle::SC_ComboBoxEditField, box);
    // The margin is all of the box outside its text field, plus 2. The box's width then cancels
    // out in check(), and what is tested is text + 2 <= field width.
    for (int i = 0; i < box->count(); ++i)
        check(box, box->itemText(i), box->width() - field.width() + 2); // the label is inset by a pixel
    // The casts to the common base let both pickers stand in one list.
    for (QAbstractSpinBox *picker : {static_cast<QAbstractSpinBox *>(f.find<QDateEdit>("DTPicker1")),
                                     static_cast<QAbstractSpinBox *>(f.find<QTimeEdit>("DTPicker2"))}) {
        QStyleOptionSpinBox option;
        option.initFrom(picker);
        // initFrom() fills in only the general fields such as rectangle, state and font. What is
        // particular to a spin box has to be set by hand, or the style would compute the text
        // field for a different control.
        option.frame = true;
        option.subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        // A date picker with a calendar has one drop-down arrow in place of the up and down
        // buttons, so its text field is asked for with that part instead.
        if (auto *date = qobject_cast<QDateEdit *>(picker); date && date->calendarPopup())
            option.subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_ComboBoxArrow;
        const QRect edit =
            picker->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, picker);
        check(picker, picker->text(), picker->width() - edit.width() + 2);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1String("; "))));
    // The one font: 8.25 points at 96 dpi.
    QCOMPARE(f.w().font().pixelSize(), 11);
}

// The list lies on the line of the frame's caption, so a caption that is too long would run under
// it. The style is asked where it puts the caption, and its right end is compared with the list's
// left.
void TestLayout::frameCaptionEndsBeforeActivityList()
{
    WindowFixture f;
    f.load();
    auto *frame = f.find<QGroupBox>("Frame2");
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    // The style measures the caption from the option's text, which initFrom() does not set.
    option.text = frame->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label =
        frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    // Both are children of the client area, so the difference gives the list's place within the
    // frame, the coordinates `label` uses: 1830 twips is 122, 480 is 32, which leaves 90 pixels.
    const int listLeft = f.find("lstActivities")->x() - frame->x();
    QVERIFY2(label.right() < listLeft,
             qPrintable(QStringLiteral("%1 >= %2").arg(label.right()).arg(listLeft)));
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"

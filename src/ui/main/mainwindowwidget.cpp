/*
 * Builds the main window out of Qt widgets and turns their signals into calls of the frmMain
 * procedures, which act back on the widgets through MainWindowControls. Widgets are registered by
 * their Ctl in widgets_ and menu actions in menus_, and later lookups go through these maps.
 * Controls and menus must exist before the form, and the form before the connections, which hold a
 * pointer to it. User events go through the module's runEvent, while a stop request during a walk
 * goes straight to the form. Closing passes through the form's Unload first, and closing_ tells
 * whether the close may go on.
 */
#include "ui/main/mainwindowwidget.h"

#include "app/Module1.h"
#include "automation/error.h"
#include "texts/maker.h"
#include "ui/accessible.h"
#include "ui/accesskeys.h"
#include "ui/fonts.h"
#include "ui/main/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace ui {

using widgets::ClickLabel;
using widgets::FrameBox;
using widgets::LineControl;
using widgets::OptionButton;
using widgets::Picker;

namespace {

QRadioButton *optionButton(QWidget *parent)
{
    return new OptionButton(parent);
}

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so both have
// to be tested.
bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

QSize MainWindowWidget::clientSize()
{
    return {px(5340), px(5520)};
}

// CustomizeWindowHint switches off the default title bar set, so just the hints listed here apply:
// a title, the system menu and a close button, without minimize and maximize.
MainWindowWidget::MainWindowWidget(app::Module1 &module, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      module_(module)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quorvane!"));
    setWindowIcon(QIcon(QStringLiteral(":/quorvane.png")));
    setFont(defaultFont());

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);
    buildControls();
    buildMenus();
    new AccessKeys(this);
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));

    // The client area has the designed size; the window may be resized, and
    // the controls keep their places.
    resize(clientSize().width(), clientSize().height() + menuBar()->sizeHint().height());

    // The form receives this window as its MainWindowControls, so the widgets and menus it may ask
    // for are built by now. connectEvents comes after it because it takes the form's address.
    form_ = std::make_unique<frmMain>(module_, *this);
    connectEvents();
}

MainWindowWidget::~MainWindowWidget()
{
    // The form goes first, while the window it refers to is still whole. Its destructor detaches
    // the contact manager's event sink and clears the module's pointer to it, so no event reaches
    // a window that is half destroyed.
    form_.reset();
}

// Registers a control under its Ctl and positions it at its place in the design. Both map entries
// must be set before applyGeometry, which reads them with at(). The widget comes back with its own
// type, so the caller can go on configuring it without a cast.
template <typename W> W *MainWindowWidget::place(W *w, Ctl c, const char *name, Place p)
{
    w->setObjectName(QString::fromLatin1(name));
    widgets_[c] = w;
    places_[c] = p;
    applyGeometry(c);
    return w;
}

// The place is relative to the widget's parent, client_ or one of the frames, and is kept in
// design units; px converts it. A control that was never placed makes at() throw.
void MainWindowWidget::applyGeometry(Ctl c)
{
    const Place p = places_.at(c);
    widgets_.at(c)->setGeometry(px(p.left), px(p.top), px(p.width), px(p.height));
}

// Creates the widgets frame by frame, then ties captions to controls, then sets the tab order; the
// later parts look widgets up in widgets_, so new controls must be placed before them. Places
// inside a frame count from the frame's corner: cmdBrowse ends at 3480 + 795 = 4275, within the
// 4455 of Frame2.
void MainWindowWidget::buildControls()
{
    auto *line1 = new LineControl(QColor(0x80, 0x80, 0x80), client_);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setGeometry(0, px(0), px(5400), 1);
    auto *line2 = new LineControl(QColor(0xFF, 0xFF, 0xFF), client_);
    line2->setObjectName(QStringLiteral("Line2"));
    line2->setGeometry(0, px(10), px(5400), 1);

    auto *frame2 = place(new FrameBox(QStringLiteral("Acti&vity type :"), client_), Ctl::Frame2, "Frame2",
                         {480, 240, 4455, 2655});
    // A child of client_, not of frame2: its top at 180 lies above the frame's top at 240, and a
    // child of the frame would be cut off there.
    auto *lstActivities =
        place(new QComboBox(client_), Ctl::lstActivities, "lstActivities", {1830, 180, 1215, 315});
    lstActivities->setEditable(false);
    // The list's box leaves "Attachment" 54 pixels beside its arrow: a pixel smaller.
    QFont listFont = defaultFont();
    listFont.setPixelSize(10);
    lstActivities->setFont(listFont);
    lstActivities->raise(); // on the frame's top edge, over its line

    auto *label4 = place(new ClickLabel(QStringLiteral("&Regarding :"), frame2), Ctl::Label4, "Label4",
                         {120, 360, 1395, 255});
    auto *txtRegarding =
        place(new QPlainTextEdit(frame2), Ctl::txtRegarding, "txtRegarding", {120, 600, 4140, 285});
    // Tab leaves the box for the next control instead of being typed into the text.
    txtRegarding->setTabChangesFocus(true);
    txtRegarding->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtRegarding->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtRegarding->document()->setDocumentMargin(1);
    // The text box handles Enter itself, so the key would not get to keyPressEvent; eventFilter
    // sees it first. The filter looks txtRegarding up in widgets_, so it is installed after
    // place().
    txtRegarding->installEventFilter(this);
    place(new QLabel(QStringLiteral("Location of the attachment :"), frame2), Ctl::Label10, "Label10",
          {120, 840, 3255, 255})
        ->hide();
    place(new QLabel(QStringLiteral("Results :"), frame2), Ctl::Label5, "Label5", {120, 1000, 1635, 195});
    // The location's controls share their area with the results: this box spans 1080 to 1365,
    // while the first option starts at 1260. They start hidden, and lstActivities_Click shows one
    // set or the other.
    place(new QLineEdit(frame2), Ctl::txtLocation, "txtLocation", {120, 1080, 3255, 285})->hide();
    auto *cmdBrowse = place(new QPushButton(QStringLiteral("Browse"), frame2), Ctl::cmdBrowse, "cmdBrowse",
                            {3480, 1080, 795, 285});
    cmdBrowse->hide();

    // Results 0 and 1 form the left column, 2 and 3 the right. The position in these arrays is the
    // index that optResult() and lblResult() take, so all four arrays must keep the same order.
    const Place optPlaces[4] = {
        {120, 1260, 255, 315}, {120, 1530, 195, 255}, {2520, 1260, 255, 255}, {2520, 1500, 255, 315}};
    const Place lblPlaces[4] = {
        {420, 1320, 915, 255}, {420, 1560, 855, 195}, {2820, 1290, 1095, 195}, {2820, 1545, 1095, 195}};
    const char *optNames[4] = {"optResult0", "optResult1", "optResult2", "optResult3"};
    const char *lblNames[4] = {"lblResult0", "lblResult1", "lblResult2", "lblResult3"};
    const QString results[4] = {QStringLiteral("Completed"), QStringLiteral("Attempted"),
                                QStringLiteral("Received call"), QStringLiteral("Left message")};
    for (int i = 0; i < 4; ++i) {
        place(optionButton(frame2), optResult(i), optNames[i], optPlaces[i]);
        auto *label = place(new ClickLabel(results[i], frame2), lblResult(i), lblNames[i], lblPlaces[i]);
        label->setBuddy(widgets_.at(optResult(i)));
    }
    static_cast<QRadioButton *>(widgets_.at(Ctl::optResult0))->setChecked(true);

    auto *label6 =
        place(new QLabel(QStringLiteral("&Date :"), frame2), Ctl::Label6, "Label6", {120, 1920, 615, 255});
    auto *label7 =
        place(new QLabel(QStringLiteral("&Time :"), frame2), Ctl::Label7, "Label7", {2520, 1920, 1395, 255});
    // The width limit given to the date picker is the time column's left edge, less this picker's
    // own left edge and a gap of 120: 2520 - 120 - 120 = 2280.
    auto *dt1 = place(new Picker<QDateEdit>(frame2), Ctl::DTPicker1, "DTPicker1", {120, 2160, 1305, 315});
    dt1->setCalendarPopup(true);
    // Room to grow in another style: up to the time's column, and the frame's edge.
    widgets::formatDatePicker(dt1, px(2520 - 120 - 120));
    dt1->setDate(QDate::currentDate());
    auto *dt2 = place(new Picker<QTimeEdit>(frame2), Ctl::DTPicker2, "DTPicker2", {2520, 2160, 1290, 315});
    // Here the limit is the frame's width less a margin of 120 and the picker's left edge: 4455 -
    // 120 - 2520 = 1815.
    widgets::formatTimePicker(dt2, px(4455 - 120 - 2520));
    dt2->setTime(QTime::currentTime());

    auto *frame1 = place(new FrameBox(QStringLiteral("Record History for"), client_), Ctl::Frame1, "Frame1",
                         {480, 3000, 2235, 1395});
    // Qt groups radio buttons by their parent. With the record targets in frame1 and the results
    // in frame2, choosing a target leaves the chosen result alone, and both groups start with
    // their first option checked.
    auto *optContact = place(optionButton(frame1), Ctl::optContact, "optContact", {240, 300, 255, 315});
    optContact->setChecked(true);
    auto *label1 = place(new ClickLabel(QStringLiteral("Current &Contact"), frame1), Ctl::Label1, "Label1",
                         {540, 340, 1335, 255});
    auto *optLookup = place(optionButton(frame1), Ctl::optLookup, "optLookup", {240, 660, 255, 255});
    auto *label2 = place(new ClickLabel(QStringLiteral("Current &Lookup"), frame1), Ctl::Label2, "Label2",
                         {540, 690, 1575, 255});
    auto *optAll = place(optionButton(frame1), Ctl::optAll, "optAll", {240, 1020, 255, 255});
    auto *label3 = place(new ClickLabel(QStringLiteral("&All contacts"), frame1), Ctl::Label3, "Label3",
                         {540, 1040, 1335, 255});

    place(new QLabel(QStringLiteral("Record Manager :"), client_), Ctl::Label9, "Label9",
          {3000, 3120, 1935, 255});
    auto *lstManager = place(new QComboBox(client_), Ctl::lstManager, "lstManager", {3000, 3360, 1935, 315});
    lstManager->setEditable(false);

    auto *cmdOK =
        place(new QPushButton(QStringLiteral("&OK"), client_), Ctl::cmdOK, "cmdOK", {3480, 4080, 1095, 375});
    // Only the starting state: lstActivities_Click takes the default away for a Note and gives it
    // back for the other types. pressDefault depends on it.
    cmdOK->setDefault(true);
    place(new QPushButton(QStringLiteral("&Cancel"), client_), Ctl::cmdCancel, "cmdCancel",
          {3480, 4560, 1095, 375});

    auto *lblMore = place(new QLabel(QStringLiteral("More at"), client_), Ctl::lblMore, "lblMore",
                          {2100, 5295, 1545, 255});
    lblMore->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto *lblLink = place(new ClickLabel(QString::fromUtf16(maker::webHost), client_), Ctl::lblLink,
                          "lblLink", {3720, 5295, 1755, 255});
    // The link's box reaches past the client area's right edge: the host name
    // gets the largest size up to the window's that shows it whole, and keeps
    // as much room from the window's edge as from "More at" on its left.
    QFont linkFont = defaultFont();
    linkFont.setUnderline(true);
    // right() is the last pixel inside the rectangle, hence the extra - 1. In design units the gap
    // is 3720 - (2100 + 1545) = 75.
    const int margin = lblLink->x() - lblMore->geometry().right() - 1;
    // The smaller of the label's own width and the room left in the client area. In design units
    // that is 1755 against 5340 - 75 - 3720 = 1545, so the window's edge decides.
    const int shownWidth = std::min(lblLink->width(), clientSize().width() - margin - lblLink->x());
    lblLink->setFont(fittingFont(linkFont, {lblLink->text()}, shownWidth));
    lblLink->setCursor(Qt::PointingHandCursor);
    lblLink->setTextFormat(Qt::PlainText);

    // Labels show their text as it stands; "&" marks an access key only where
    // the label leads to a control.
    for (auto [c, w] : widgets_)
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->buddy())
            l->setTextFormat(Qt::PlainText);

    // Access keys: each caption leads to the control it names.
    frame2->accessTarget = lstActivities;
    // Buddies belong to QLabel. The frame leads to the list by accessTarget instead, and this
    // property gives the list the way back to the frame that labels it.
    lstActivities->setProperty(labelledByProperty, QVariant::fromValue<QObject *>(frame2));
    label4->setBuddy(txtRegarding);
    label6->setBuddy(dt1);
    label7->setBuddy(dt2);
    label1->setBuddy(optContact);
    label2->setBuddy(optLookup);
    label3->setBuddy(optAll);
    // Each control is read by the caption beside it, also where the caption
    // is no access key's (a label's buddy is its "labelled by" relation too).
    static_cast<QLabel *>(widgets_.at(Ctl::Label9))->setBuddy(lstManager);
    static_cast<QLabel *>(widgets_.at(Ctl::Label10))->setBuddy(widgets_.at(Ctl::txtLocation));
    captionOf_ = {
        {Ctl::Frame2, Ctl::lstActivities}, {Ctl::Label4, Ctl::txtRegarding}, {Ctl::Label10, Ctl::txtLocation},
        {Ctl::Label6, Ctl::DTPicker1},     {Ctl::Label7, Ctl::DTPicker2},    {Ctl::Label1, Ctl::optContact},
        {Ctl::Label2, Ctl::optLookup},     {Ctl::Label3, Ctl::optAll},       {Ctl::Label9, Ctl::lstManager}};
    // The result pairs are added before the loop below, so that the four options get their
    // accessible names too.
    for (int i = 0; i < 4; ++i)
        captionOf_.push_back({lblResult(i), optResult(i)});
    for (const auto &[caption, named] : captionOf_)
        nameAfter(widgets_.at(named), this->caption(caption));

    // While a walk runs: its progress below the record-target frame, and Stop
    // in Cancel's place (neither is a control of the window's design).
    walkPanel_ = std::make_unique<WalkPanel>(client_);
    // Takes exactly the rectangle of cmdCancel, so the two must not be visible together; it stays
    // hidden until a walk runs.
    auto *cmdStop = place(new QPushButton(QStringLiteral("&Stop"), client_), Ctl::cmdStop, "cmdStop",
                          {3480, 4560, 1095, 375});
    cmdStop->setAccessibleName(QStringLiteral("Stop recording"));
    cmdStop->setAccessibleDescription(
        QStringLiteral("Stops after the contact in hand; what is recorded stays recorded."));
    cmdStop->hide();

    // The keyboard order.
    const auto stops = tabStops();
    // Each call puts a widget right behind the one before it, so the pairs must be set from front
    // to back. The 16 stops give 15 calls.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

// The keyboard order differs from the layout: DTPicker2 comes after Cancel, not after DTPicker1.
// Hidden controls are listed as well, since Qt passes over them when the focus moves. Callable
// only once the controls are placed, because at() throws otherwise.
std::vector<QWidget *> MainWindowWidget::tabStops() const
{
    std::vector<QWidget *> out;
    for (Ctl c : {Ctl::lstActivities, Ctl::txtRegarding, Ctl::optResult0, Ctl::optResult1, Ctl::optResult2,
                  Ctl::optResult3, Ctl::DTPicker1, Ctl::optContact, Ctl::optLookup, Ctl::optAll, Ctl::cmdOK,
                  Ctl::cmdCancel, Ctl::DTPicker2, Ctl::lstManager, Ctl::txtLocation, Ctl::cmdBrowse})
        out.push_back(widgets_.at(c));
    return out;
}

void MainWindowWidget::buildMenus()
{
    mnuOptions_ = menuBar()->addMenu(QStringLiteral("Options"));
    mnuOptions_->setObjectName(QStringLiteral("mnuOptions"));
    auto *received = mnuOptions_->addAction(QStringLiteral("Received Calls..."));
    received->setObjectName(QStringLiteral("mnuReceived"));
    auto *integrate = mnuOptions_->addAction(QStringLiteral("Integrate with ACT!"));
    integrate->setObjectName(QStringLiteral("mnuIntegrate"));
    mnuHelp_ = menuBar()->addMenu(QStringLiteral("Help"));
    mnuHelp_->setObjectName(QStringLiteral("mnuHelp"));
    auto *about = mnuHelp_->addAction(QStringLiteral("About..."));
    about->setObjectName(QStringLiteral("mnuAbout"));
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    // A menu is stored by its menuAction(), so that menuAction(Ctl) can return a QAction for whole
    // menus and single items alike.
    menus_[Ctl::mnuOptions] = mnuOptions_->menuAction();
    menus_[Ctl::mnuReceived] = received;
    menus_[Ctl::mnuIntegrate] = integrate;
    menus_[Ctl::mnuHelp] = mnuHelp_->menuAction();
    menus_[Ctl::mnuAbout] = about;
}

void MainWindowWidget::runEvent(const std::function<void()> &handler)
{
    module_.runEvent(handler);
}

// The handlers keep a plain pointer to the form. It stays valid because form_ is set once in the
// constructor, before this call, and released in the window's destructor.
void MainWindowWidget::connectEvents()
{
    frmMain *f = form_.get();
    auto button = [this](Ctl c) { return static_cast<QPushButton *>(widgets_.at(c)); };
    connect(button(Ctl::cmdOK), &QPushButton::clicked, this,
            [this, f] { runEvent([f] { f->cmdOK_Click(); }); });
    connect(button(Ctl::cmdCancel), &QPushButton::clicked, this,
            [this, f] { runEvent([f] { f->cmdCancel_Click(); }); });
    // Unlike the other buttons, Stop calls its procedure directly and not through runEvent, as
    // Escape and the close box do during a walk.
    connect(button(Ctl::cmdStop), &QPushButton::clicked, this, [f] { f->cmdStop_Click(); });
    connect(button(Ctl::cmdBrowse), &QPushButton::clicked, this,
            [this, f] { runEvent([f] { f->cmdBrowse_Click(); }); });
    // A user's selection; the program's own selections run the switch in selectText.
    connect(list(Ctl::lstActivities), &QComboBox::activated, this,
            [this, f](int) { runEvent([f] { f->lstActivities_Click(); }); });

    auto onClick = [this](Ctl c, std::function<void()> handler) {
        // The cast is unchecked, so c must be a control created as a ClickLabel. Label5, a plain
        // QLabel, would not do.
        static_cast<ClickLabel *>(widgets_.at(c))->onClick = [this, handler] { runEvent(handler); };
    };
    onClick(Ctl::Label1, [f] { f->Label1_Click(); });
    onClick(Ctl::Label2, [f] { f->Label2_Click(); });
    onClick(Ctl::Label3, [f] { f->Label3_Click(); });
    onClick(Ctl::Label4, [f] { f->Label4_Click(); });
    onClick(Ctl::lblLink, [f] { f->lblLink_Click(); });
    // The index is captured by value, so each label keeps its own number from 0 to 3; a reference
    // would point to a loop variable that is gone by the time of the click.
    for (std::int16_t i = 0; i < 4; ++i)
        onClick(lblResult(i), [f, i] { f->lblResult_Click(i); });

    connect(menus_.at(Ctl::mnuAbout), &QAction::triggered, this,
            [this, f] { runEvent([f] { f->mnuAbout_Click(); }); });
    connect(menus_.at(Ctl::mnuIntegrate), &QAction::triggered, this,
            [this, f] { runEvent([f] { f->mnuIntegrate_Click(); }); });
    connect(menus_.at(Ctl::mnuReceived), &QAction::triggered, this,
            [this, f] { runEvent([f] { f->mnuReceived_Click(); }); });
    connect(timer1_, &QTimer::timeout, this, [this, f] { runEvent([f] { f->Timer1_Timer(); }); });
}

// The window is not in widgets_, so frmMain is answered separately. Menu entries and controls that
// were not placed give nullptr, which the caller has to handle.
QWidget *MainWindowWidget::control(Ctl c) const
{
    if (c == Ctl::frmMain)
        return const_cast<MainWindowWidget *>(this);
    auto it = widgets_.find(c);
    return it == widgets_.end() ? nullptr : it->second;
}

QAction *MainWindowWidget::menuAction(Ctl c) const
{
    auto it = menus_.find(c);
    return it == menus_.end() ? nullptr : it->second;
}

QComboBox *MainWindowWidget::list(Ctl c) const
{
    // qobject_cast gives nullptr both for a widget of another type and for a missing one, so
    // either ends in error 438 and callers can use the result unchecked.
    auto *box = qobject_cast<QComboBox *>(control(c));
    if (!box)
        automation::raise(438, u"Object doesn't support this property or method");
    return box;
}

void MainWindowWidget::centre()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    // Measured with the title bar and borders, which is also what move() expects. In an available
    // area of 1920 by 1040 at the origin, a frame of 360 by 440 lands at 780, 300.
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
}

// --- Window events --------------------------------------------------------------

bool MainWindowWidget::pressDefault()
{
    auto *ok = static_cast<QPushButton *>(widgets_.at(Ctl::cmdOK));
    // isVisibleTo(this) asks whether the button would show along with the window, so the answer
    // does not depend on the window being shown. On false nothing was pressed, and the caller
    // deals with the key itself.
    if (!ok->isDefault() || !ok->isVisibleTo(this) || !ok->isEnabled())
        return false;
    // click() emits clicked, so Enter takes the same path to cmdOK_Click as the mouse.
    ok->click();
    return true;
}

// Receives the keys that the focused widget has not used up. The walk is checked first, because
// Enter means nothing then and Escape has a meaning only then.
void MainWindowWidget::keyPressEvent(QKeyEvent *event)
{
    if (form_->walking()) {
        // Escape stops a walk (and only a walk). Enter does nothing meanwhile:
        // the press (or its repeat) that started the walk must not stop it.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
            form_->cmdStop_Click();
        else if (!isEnter(event))
            QMainWindow::keyPressEvent(event);
        // Leaves in all three cases, so that the handling of Enter below is not reached during a
        // walk.
        return;
    }
    if (isEnter(event) && event->modifiers() == Qt::NoModifier) {
        // A focused button takes Enter itself; elsewhere it presses the default button.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget());
            b && b->isVisibleTo(this) && b->isEnabled()) {
            // The focused button wins over the default one: with the focus on Cancel, Enter
            // cancels and does not record.
            b->click();
            return;
        }
        if (pressDefault())
            return;
    }
    // Esc is not bound to Cancel.
    QMainWindow::keyPressEvent(event);
}

bool MainWindowWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the multi-line regarding box presses the default button while
    // there is one; without one (Note) it starts a new line.
    if (watched == widgets_.at(Ctl::txtRegarding) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Enter is left to the text box even while OK is the default. When the default button
        // was pressed, returning true keeps the key from the box, so no line break is added to the
        // text.
        if (isEnter(key) && !(key->modifiers() & Qt::ControlModifier) && pressDefault())
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// A close request takes one of three ways: it stops a running walk, it asks the form to unload,
// or, with closing_ already set, it goes through. The last keeps Form_Unload from running again
// when the unload itself closes the window.
void MainWindowWidget::closeEvent(QCloseEvent *event)
{
    // In the middle of a walk the close box stops it; the recording then
    // ends as a stopped one does, and the window with it.
    if (!closing_ && form_->walking()) {
        form_->cmdStop_Click();
        event->ignore();
        return;
    }
    // The close box unloads the window: Form_Unload, then the window closes
    // (closeWindow, called by the unload, lets this close go on).
    if (!closing_) {
        frmMain *f = form_.get();
        runEvent([f] { f->Unload(); });
    }
    // closing_ is read again because the unload above may have changed it. If Form_Unload refused
    // by setting Cancel, it is still false and the window stays open.
    if (closing_)
        event->accept();
    else
        event->ignore();
}

// --- Step 6750 of Main ------------------------------------------------------------

void showMainForm(app::Module1 &module)
{
    // The unique_ptr owns the window while Form_Load runs, so an exception there destroys it.
    // After release() no owner is left, and WA_DeleteOnClose frees the window when it closes.
    auto window = std::make_unique<MainWindowWidget>(module);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Loading comes before show(), so the user first sees the window with the state that Form_Load
    // gives it.
    window->form().Form_Load();
    MainWindowWidget *shown = window.release();
    // Placed once before it is shown, so that it does not appear elsewhere and then jump to the
    // middle.
    shown->centre();
    shown->show();
    shown->centre(); // again, now that the window manager's frame is known
}

} // namespace ui

// What the procedures of the main window need from its controls. The window
// (MainWindowWidget) implements it with Qt widgets; tests use a fake that keeps
// the same state in memory.
#pragma once

#include "platform/services.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>

class QWidget;

namespace ui {

// The main window's controls, by their names in the window's design.
enum class Ctl {
    frmMain, // the window itself: its caption
    Frame1,
    Frame2,
    Label1,
    Label2,
    Label3,
    Label4,
    Label5,
    Label6,
    Label7,
    Label9,
    Label10,
    lblMore,
    lblLink,
    lstActivities,
    lstManager,
    txtRegarding,
    txtLocation,
    cmdBrowse,
    cmdOK,
    cmdCancel,
    cmdStop, // shown in place of cmdCancel while a walk runs
    optContact,
    optLookup,
    optAll,
    optResult0,
    optResult1,
    optResult2,
    optResult3,
    lblResult0,
    lblResult1,
    lblResult2,
    lblResult3,
    DTPicker1,
    DTPicker2,
    mnuOptions,
    mnuReceived,
    mnuIntegrate,
    mnuHelp,
    mnuAbout,
};

// Element i (0 to 3) of the indexed sets optResult and lblResult.
constexpr Ctl optResult(int i)
{
    return static_cast<Ctl>(static_cast<int>(Ctl::optResult0) + i);
}
constexpr Ctl lblResult(int i)
{
    return static_cast<Ctl>(static_cast<int>(Ctl::lblResult0) + i);
}

class MainWindowControls {
public:
    virtual ~MainWindowControls() = default;

    // Caption of the window, a frame, a label, a button or a menu item (with
    // "&" marking the access key).
    virtual void setCaption(Ctl c, const QString &caption) = 0;
    virtual QString caption(Ctl c) const = 0;

    // The control's own Visible property (true even while its window is hidden).
    virtual void setVisible(Ctl c, bool visible) = 0;
    virtual bool isVisible(Ctl c) const = 0;

    // Height in twips (txtRegarding).
    virtual void setHeight(Ctl c, int twips) = 0;
    virtual int height(Ctl c) const = 0;

    // Whether the button is the window's default button (cmdOK).
    virtual void setDefault(Ctl c, bool isDefault) = 0;
    virtual bool isDefault(Ctl c) const = 0;

    // Option buttons: -1 when chosen, 0 otherwise. choose() un-chooses the
    // other options of the group.
    virtual std::int16_t value(Ctl c) const = 0;
    virtual void choose(Ctl c) = 0;

    // Text of a text box, or the selected entry of a list (empty when none).
    virtual QString text(Ctl c) const = 0;
    virtual void setText(Ctl c, const QString &text) = 0;

    // Lists. Selecting an entry of lstActivities runs lstActivities_Click, as
    // the user's selection does; selecting by text picks the first entry with
    // that text and does nothing when there is none; selecting by position
    // picks that entry (0-based) however many share its text.
    virtual void addItem(Ctl list, const QString &item) = 0;
    virtual void selectText(Ctl list, const QString &item) = 0;
    virtual void selectIndex(Ctl list, int index) = 0;
    virtual int listIndex(Ctl list) const = 0; // 0-based, -1 when none
    virtual int listCount(Ctl list) const = 0;
    virtual QString listItem(Ctl list, int index) const = 0;

    // The date picker DTPicker1 (a date) and the time picker DTPicker2 (a time of day).
    virtual QDate pickerDate() const = 0;
    virtual void setPickerDate(const QDate &date) = 0;
    virtual QTime pickerTime() const = 0;
    virtual void setPickerTime(const QTime &time) = 0;

    // The walk over a lookup or all contacts (history::Walk), on the window's
    // thread. walkStarted locks the window, so that nothing of it acts but
    // Stop (its button, Escape, or the close box), and shows the walk's
    // progress: `total` contacts, or -1 when the contact manager cannot tell.
    // walkProgress shows `done` contacts walked of `total` (-1: not known),
    // and the time left in milliseconds (-1: not known yet). walkEnded takes
    // the progress away and unlocks the window. None of them fails.
    virtual void walkStarted(int total) = 0;
    virtual void walkProgress(int done, int total, qint64 msLeft) = 0;
    virtual void walkEnded() = 0;

    // Keyboard focus, mouse pointer, timer, the window.
    virtual void setFocus(Ctl c) = 0;
    virtual void setMousePointer(platform::MousePointer pointer) = 0;
    virtual void setTimerInterval(int milliseconds) = 0; // 0 stops Timer1
    virtual void hideWindow() = 0;
    // Closes and destroys the window, after its unload handling has run.
    virtual void closeWindow() = 0;
    // The window as owner of dialogs and message boxes (nullptr in tests).
    virtual QWidget *widget() = 0;
};

} // namespace ui

// The main window's controls kept in memory, for tests of its procedures
// without a window. Option groups, list selection (which runs the activity
// switch through onActivitySelected) and the window's fate are modelled.
#pragma once

#include "ui/main/controls.h"

#include <QMap>
#include <QStringList>

#include <functional>

namespace testing {

class FakeControls : public ui::MainWindowControls {
public:
    FakeControls();

    void setCaption(ui::Ctl c, const QString &caption) override { state[c].caption = caption; }
    QString caption(ui::Ctl c) const override { return state.value(c).caption; }
    void setVisible(ui::Ctl c, bool visible) override { state[c].visible = visible; }
    bool isVisible(ui::Ctl c) const override { return state.value(c).visible; }
    void setHeight(ui::Ctl c, int twips) override { state[c].height = twips; }
    int height(ui::Ctl c) const override { return state.value(c).height; }
    void setDefault(ui::Ctl c, bool isDefault) override { state[c].isDefault = isDefault; }
    bool isDefault(ui::Ctl c) const override { return state.value(c).isDefault; }
    std::int16_t value(ui::Ctl c) const override { return state.value(c).chosen ? -1 : 0; }
    void choose(ui::Ctl c) override;
    QString text(ui::Ctl c) const override;
    void setText(ui::Ctl c, const QString &text) override { state[c].text = text; }
    void addItem(ui::Ctl list, const QString &item) override { state[list].items << item; }
    void selectText(ui::Ctl list, const QString &item) override;
    int listIndex(ui::Ctl list) const override { return state.value(list).index; }
    int listCount(ui::Ctl list) const override { return int(state.value(list).items.size()); }
    QString listItem(ui::Ctl list, int index) const override { return state.value(list).items.value(index); }
    QDate pickerDate() const override { return date; }
    void setPickerDate(const QDate &d) override { date = d; }
    QTime pickerTime() const override { return time; }
    void setPickerTime(const QTime &t) override { time = t; }
    void walkStarted(int total) override { walkTotals << total; }
    void walkProgress(int done, int total, qint64 msLeft) override
    {
        progress << done;
        progressTotals << total;
        timesLeft << msLeft;
    }
    void walkEnded() override { ++walksEnded; }
    void setFocus(ui::Ctl c) override { focusLog << c; }
    void setMousePointer(platform::MousePointer p) override { pointerLog << p; }
    void setTimerInterval(int ms) override { timerInterval = ms; }
    void hideWindow() override { hidden = true; }
    void closeWindow() override { closed = true; }
    QWidget *widget() override { return nullptr; }

    void selectIndex(ui::Ctl list, int index) override;

    struct State {
        QString caption;
        QString text;
        bool visible = true;
        int height = 0;
        bool isDefault = false;
        bool chosen = false;
        QStringList items;
        int index = -1;
    };
    QMap<ui::Ctl, State> state;
    QDate date = QDate(2026, 12, 14);
    QTime time = QTime(10, 0, 0);
    QList<ui::Ctl> focusLog;
    // What the window was told of walks: the totals they began with, the
    // counts of contacts done shown (with the totals and times left shown
    // with them), and how many walks ended.
    QList<int> walkTotals;
    QList<int> progress;
    QList<int> progressTotals;
    QList<qint64> timesLeft;
    int walksEnded = 0;
    QList<platform::MousePointer> pointerLog;
    int timerInterval = 0;
    bool hidden = false;
    bool closed = false;
    // Runs when an entry of lstActivities is selected (the activity switch).
    std::function<void()> onActivitySelected;
};

} // namespace testing

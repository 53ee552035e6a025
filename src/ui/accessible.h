// Names a screen reader reads: a control is named after the caption a sighted
// user reads beside it, without the access key's "&" and the " :" after it.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ui {

// "Acti&vity type :" -> "Activity type"; "&&" stays one "&".
QString spokenCaption(const QString &caption);

// Names `control` after `caption`; with a label, also makes the label the
// control's label for assistive technologies (its "labelled by" relation,
// which Qt takes from a label's buddy).
void nameAfter(QWidget *control, const QString &caption);
void nameAfter(QWidget *control, QLabel *label);

// The property of a drop-down list that names its caption where that is no
// label (a frame's title): the list's "labelled by" relation.
inline constexpr char labelledByProperty[] = "quorvaneLabelledBy";

// Lets drop-down lists keep the name they are given (Qt's own reads a list
// by its value on Linux, "Call" where a sighted user reads "Activity type").
// Called once the application object exists.
void installAccessibleLists();

} // namespace ui

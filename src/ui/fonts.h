// The fonts of the program's windows.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QStringList>

namespace ui {

// The windows' default font: 8.25 points at 96 dpi (11 pixels), in a face
// narrow enough that every caption fits the box the layout gives it.
QFont defaultFont();

// "MS Sans Serif" at a size in points, as the About dialog's title and links
// ask for, falling back to the default font's faces where it is not installed.
QFont sansSerif(double points, bool bold, bool underline);

// How far a text's ink reaches from where it starts: its advance, or further
// where the last letter leans out.
int inkWidth(const QFontMetrics &metrics, const QString &text);

// The font at the largest pixel size, from its own down to `smallest`, at
// which every text fits `room` pixels, ink included (at `smallest` when none
// does).
QFont fittingFont(QFont font, const QStringList &texts, int room, int smallest = 8);

// The same for a word-wrapped text in a box of this size.
QFont fittingWrappedFont(QFont font, const QString &text, QSize box, int smallest = 8);

} // namespace ui

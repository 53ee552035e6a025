#include "ui/fonts.h"

#include <QStringList>

namespace ui {

namespace {
// Faces whose widths fit every caption: "Results :" and three result captions
// stand in boxes 13 pixels high, "Attempted" in 57 pixels.
QStringList narrowFaces()
{
    return {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
            QStringLiteral("DejaVu Sans")};
}
} // namespace

QFont defaultFont()
{
    QFont font;
    font.setFamilies(narrowFaces());
    font.setPixelSize(11);
    return font;
}

QFont sansSerif(double points, bool bold, bool underline)
{
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")} +
                     narrowFaces());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

} // namespace ui

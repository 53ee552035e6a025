#include "ui/fonts.h"

#include <QRect>
#include <QStringList>

#include <algorithm>
#include <limits>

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

int inkWidth(const QFontMetrics &metrics, const QString &text)
{
    const int advance = metrics.horizontalAdvance(text);
    if (text.isEmpty())
        return advance;
    // A negative right bearing: the last letter's ink reaches past its advance.
    return advance + std::max(0, -metrics.rightBearing(text.back()));
}

namespace {
// Points at 96 dots per inch, the layout's unit.
int pixelSizeOf(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96.0 / 72.0);
}
} // namespace

QFont fittingFont(QFont font, const QStringList &texts, int room, int smallest)
{
    auto fits = [&] {
        const QFontMetrics metrics(font);
        return std::all_of(texts.begin(), texts.end(),
                           [&](const QString &text) { return inkWidth(metrics, text) <= room; });
    };
    for (int size = pixelSizeOf(font); size > smallest && !fits(); --size)
        font.setPixelSize(size - 1);
    return font;
}

QFont fittingWrappedFont(QFont font, const QString &text, QSize box, int smallest)
{
    auto fits = [&] {
        return QFontMetrics(font)
                   .boundingRect(QRect(0, 0, box.width(), std::numeric_limits<int>::max() / 2),
                                 Qt::TextWordWrap, text)
                   .height() <= box.height();
    };
    for (int size = pixelSizeOf(font); size > smallest && !fits(); --size)
        font.setPixelSize(size - 1);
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

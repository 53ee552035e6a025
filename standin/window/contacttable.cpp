#include "window/contacttable.h"

#include "store/fields.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QPalette>

#include <cmath>
#include <utility>

namespace cmhost {

namespace {

// Rows kept at most; past it the kept rows are dropped and read again as
// they are shown (a long scroll through 100,000 contacts keeps little).
constexpr std::size_t keptRows = 4096;

} // namespace

QString localDate(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    const QLocale locale;
    if (stored.contains(QLatin1Char('T'))) {
        // A moment with an offset (UTC) is shown in local time.
        const QDateTime moment = QDateTime::fromString(stored, Qt::ISODate).toLocalTime();
        if (moment.isValid())
            return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                   locale.toString(moment.time(), QLocale::ShortFormat);
    }
    const QDate date = QDate::fromString(stored.left(10), Qt::ISODate);
    return date.isValid() ? locale.toString(date, QLocale::ShortFormat) : stored;
}

ContactTable::ContactTable(std::shared_ptr<Host> host, QObject *parent)
    : QAbstractTableModel(parent), host_(std::move(host))
{
    retry_.setSingleShot(true);
    retry_.setInterval(retryMs);
    connect(&retry_, &QTimer::timeout, this, &ContactTable::retry);
    reload();
}

int ContactTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ids_.size());
}

int ContactTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContactTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return tr("Contact");
    case Company:
        return tr("Company");
    case LastMeeting:
        return tr("Last Meeting");
    case LastReach:
        return tr("Last Reach");
    case LastAttempt:
        return tr("Last Attempt");
    case LetterDate:
        return tr("Letter Date");
    default:
        return {};
    }
}

QVariant ContactTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QString &id = ids_[std::size_t(index.row())];
    if (role == Qt::ToolTipRole) {
        if (auto it = unreadable_.find(index.row() - index.row() % block); it != unreadable_.end())
            return tr("The database cannot be read at the moment (%1). It is read again shortly.")
                .arg(it->second);
    }
    if (role == Qt::FontRole || role == Qt::ToolTipRole || role == Qt::ForegroundRole ||
        role == Qt::AccessibleDescriptionRole) {
        if (!host_->heldByOtherUser(id))
            return {};
        // Held: in italics, dimmed but readable, and said so to a screen
        // reader as to the pointer: by whom, where another desktop holds it.
        if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
            if (const auto other = host_->heldElsewhere(id))
                return tr("Held by %1 on %2").arg(other->user, other->desktop);
            return tr("Held by another user");
        }
        if (role == Qt::ForegroundRole)
            return heldTextColour(QApplication::palette());
        QFont font;
        font.setItalic(true);
        return font;
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const ContactRow *row = rowAt(index.row());
    if (!row) {
        if (index.column() != Name)
            return {};
        // Not read is not gone: the contact may well be there.
        return unreadable_.count(index.row() - index.row() % block) ? tr("(cannot be read now)")
                                                                    : tr("(no longer in the database)");
    }
    switch (index.column()) {
    case Name:
        return row->name;
    case Company:
        return row->company;
    case LastMeeting:
    case LastReach:
    case LastAttempt:
    case LetterDate:
        return localDate(row->dates[std::size_t(index.column() - LastMeeting)]);
    default:
        return {};
    }
}

const ContactRow *ContactTable::rowAt(int row) const
{
    if (auto it = rows_.find(row); it != rows_.end())
        return it->second.id.isEmpty() ? nullptr : &it->second;
    const int first = row - row % block;
    if (!host_->isOpen() || unreadable_.count(first))
        return nullptr;
    if (rows_.size() > keptRows)
        rows_.clear();
    const int last = std::min(first + block, int(ids_.size()));
    rowsRead_ += std::size_t(last - first);
    Store &store = *host_->store();
    try {
        // A contact that is gone is kept as an empty row (no ID).
        for (int r = first; r < last; ++r)
            rows_.emplace(r, store.contact(ids_[std::size_t(r)]).value_or(ContactRow{}));
    } catch (const StoreError &e) {
        // Shown as not read (the rows read before stay), and read again in
        // a moment rather than at every paint.
        unreadable_.emplace(first, QString::fromUtf8(e.what()));
        if (!retry_.isActive())
            retry_.start();
        return nullptr;
    }
    auto it = rows_.find(row);
    return it == rows_.end() || it->second.id.isEmpty() ? nullptr : &it->second;
}

void ContactTable::reload()
{
    beginResetModel();
    ids_ = host_->isOpen() ? host_->lookup().ids : std::vector<QString>{};
    rows_.clear();
    unreadable_.clear();
    retry_.stop();
    endResetModel();
}

void ContactTable::retry()
{
    const auto blocks = std::exchange(unreadable_, {});
    for (const auto &[first, why] : blocks) {
        const int last = std::min(first + block, rowCount()) - 1;
        if (last >= first)
            emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    }
}

void ContactTable::refresh(const QSet<QString> &contacts)
{
    // Only rows that are kept can be on screen; the others are read when
    // they come into view.
    std::vector<int> changed;
    if (!contacts.contains(QString())) {
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (contacts.contains(it->second.id) || it->second.id.isEmpty()) {
                changed.push_back(it->first);
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (contacts.contains(QString()) || changed.size() > 64) {
        rows_.clear();
        unreadable_.clear();
        if (!ids_.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
        return;
    }
    for (int row : changed)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

QString ContactTable::idAt(int row) const
{
    return row >= 0 && row < rowCount() ? ids_[std::size_t(row)] : QString();
}

double contrastRatio(const QColor &a, const QColor &b)
{
    // WCAG 2's relative luminance of sRGB colours.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor heldTextColour(const QPalette &palette)
{
    // The text's colour moved toward the background as far as it keeps a
    // contrast of 4.5:1 (what WCAG asks of normal text), in light and dark
    // palettes alike.
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    QColor best = text;
    for (int step = 1; step <= 10; ++step) {
        const double t = step * 0.05;
        const QColor mixed = QColor::fromRgbF(float(text.redF() + (base.redF() - text.redF()) * t),
                                              float(text.greenF() + (base.greenF() - text.greenF()) * t),
                                              float(text.blueF() + (base.blueF() - text.blueF()) * t));
        if (contrastRatio(mixed, base) < 4.5)
            break;
        best = mixed;
    }
    return best;
}

} // namespace cmhost

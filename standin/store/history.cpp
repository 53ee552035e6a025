// History records.
#include "store/store.h"

namespace cmhost {

// Returns the new row's seq. An empty recorded takes the present time.
qint64 Store::addHistory(const HistoryRow &row)
{
    auto &s =
        prepare("INSERT INTO history(type, regarding, date_text, contact_id, manager, moment, recorded, "
                "recording) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING seq");
    Use u(s);
    s.bind(1, row.type)
        .bind(2, row.regarding)
        .bind(3, row.dateText)
        .bind(4, row.contactId)
        .bind(5, row.manager)
        .bind(6, row.when)
        .bind(7, row.recorded.isEmpty() ? nowIso() : row.recorded);
    // 0 stands for no recording and is stored as NULL: the column references recordings(id), so a
    // stored 0 would need a row with that key.
    if (row.recording != 0)
        s.bind(8, row.recording);
    else
        s.bindNull(8);
    return s.returnedKey();
}

namespace {

// Reads columns by position, so both queries below must select the same eight in this order. The
// recording column is not among them, and r.recording keeps its default.
template <typename S> std::vector<HistoryRow> historyRows(S &s)
{
    std::vector<HistoryRow> rows;
    while (s.step()) {
        HistoryRow r;
        r.seq = s.integer(0);
        r.type = s.text(1);
        r.regarding = s.text(2);
        r.dateText = s.text(3);
        r.contactId = s.text(4);
        r.manager = s.text(5);
        r.when = s.text(6);
        r.recorded = s.text(7);
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

std::vector<HistoryRow> Store::history()
{
    auto &s = prepare("SELECT seq, type, regarding, date_text, contact_id, manager, moment, recorded "
                      "FROM history ORDER BY seq");
    Use u(s);
    return historyRows(s);
}

// The rows come in order of seq; a contact without history, or an unknown ID, gives an empty list.
std::vector<HistoryRow> Store::historyOf(const QString &contactId)
{
    auto &s = prepare("SELECT seq, type, regarding, date_text, contact_id, manager, moment, recorded "
                      "FROM history WHERE contact_id = ?1 ORDER BY seq");
    Use u(s);
    s.bind(1, contactId);
    return historyRows(s);
}

} // namespace cmhost

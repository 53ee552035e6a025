// Recordings: each program's run that wrote history, with the records and
// attachments it wrote and the date fields it advanced, and taking one back.
#include "store/store.h"

namespace cmhost {

namespace {

// The column of a date field (fixed texts, never built from input).
const char *dateSelect(int fieldId)
{
    // undoRecording() turns the null for any other field into an error.
    switch (fieldId) {
    case field::LastMeeting:
        return "SELECT last_meeting FROM contacts WHERE id = ?1";
    case field::LastReach:
        return "SELECT last_reach FROM contacts WHERE id = ?1";
    case field::LastAttempt:
        return "SELECT last_attempt FROM contacts WHERE id = ?1";
    case field::LetterDate:
        return "SELECT letter_date FROM contacts WHERE id = ?1";
    default:
        return nullptr;
    }
}

// Has to know the same fields as dateSelect(), since taking back needs both texts for a field. ?1
// is the contact, ?2 the value to put back.
const char *dateUpdate(int fieldId)
{
    switch (fieldId) {
    case field::LastMeeting:
        return "UPDATE contacts SET last_meeting = ?2 WHERE id = ?1";
    case field::LastReach:
        return "UPDATE contacts SET last_reach = ?2 WHERE id = ?1";
    case field::LastAttempt:
        return "UPDATE contacts SET last_attempt = ?2 WHERE id = ?1";
    case field::LetterDate:
        return "UPDATE contacts SET letter_date = ?2 WHERE id = ?1";
    default:
        return nullptr;
    }
}

// The order is the one recordingOf() reads by number, and the table must carry the alias r. The
// counts are taken afresh on each query: once a recording is taken back its records and
// attachments count 0, while its recording_fields rows stay and still count.
#define RECORDING_COLUMNS                                                                                    \
    "r.id, r.started, r.ended, r.program, r.user_id, r.undone, "                                             \
    "(SELECT count(*) FROM history h WHERE h.recording = r.id), "                                            \
    "(SELECT count(*) FROM attachments a WHERE a.recording = r.id), "                                        \
    "(SELECT count(*) FROM recording_fields f WHERE f.recording = r.id)"

template <typename S> RecordingRow recordingOf(S &s)
{
    RecordingRow r;
    r.id = s.integer(0);
    r.started = s.text(1);
    r.ended = s.text(2);
    r.program = s.text(3);
    r.user = s.text(4);
    r.undone = s.text(5);
    r.records = s.integer(6);
    r.attachments = s.integer(7);
    r.advanced = s.integer(8);
    return r;
}

} // namespace

// Leaves ended and undone to the columns' defaults. The key returned is what the other calls here
// take as id.
qint64 Store::beginRecording(const QString &program, const QString &user)
{
    auto &s = prepare("INSERT INTO recordings(started, program, user_id) VALUES(?1, ?2, ?3) RETURNING id");
    Use u(s);
    s.bind(1, nowIso()).bind(2, program).bind(3, user);
    return s.returnedKey();
}

void Store::endRecording(qint64 id)
{
    // The test on ended keeps the first end time when this is called twice. An unknown id changes
    // nothing and raises no error.
    auto &s = prepare("UPDATE recordings SET ended = ?2 WHERE id = ?1 AND ended = ''");
    Use u(s);
    s.bind(1, id).bind(2, nowIso());
    s.run();
}

std::vector<RecordingRow> Store::recordings()
{
    std::vector<RecordingRow> rows;
    auto &s = prepare("SELECT " RECORDING_COLUMNS " FROM recordings r ORDER BY r.id");
    Use u(s);
    while (s.step())
        rows.push_back(recordingOf(s));
    return rows;
}

std::optional<RecordingRow> Store::recording(qint64 id)
{
    auto &s = prepare("SELECT " RECORDING_COLUMNS " FROM recordings r WHERE r.id = ?1");
    Use u(s);
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return recordingOf(s);
}

// Puts back the dates the recording advanced, deletes what it wrote and marks it undone, all in
// one transaction. A date that has changed since is left alone and reported in changedSince.
UndoResult Store::undoRecording(qint64 id)
{
    UndoResult result;
    transaction([&] {
        // restored and changedSince grow as the body runs, so it starts from nothing in case it is
        // run more than once.
        result = UndoResult{};
        const auto r = recording(id);
        if (!r)
            throw StoreError("there is no recording " + std::to_string(id));
        if (!r->undone.isEmpty())
            throw StoreError("recording " + std::to_string(id) + " was taken back already (" +
                             r->undone.toStdString() + ")");
        struct Kept {
            QString contact;
            int field;
            QString before, after;
        };
        // Read in full first, so that this query is over before the contacts are changed.
        std::vector<Kept> kept;
        {
            auto &s = prepare("SELECT contact_id, field, value_before, value_after FROM recording_fields "
                              "WHERE recording = ?1 "
                              "ORDER BY contact_id, field");
            Use u(s);
            s.bind(1, id);
            while (s.step())
                kept.push_back(Kept{s.text(0), int(s.integer(1)), s.text(2), s.text(3)});
        }
        for (const Kept &k : kept) {
            const char *select = dateSelect(k.field);
            const char *update = dateUpdate(k.field);
            if (!select || !update)
                throw StoreError("recording " + std::to_string(id) + " kept field " +
                                 std::to_string(k.field) + ", which is no date field");
            QString now;
            {
                auto &s = prepare(select);
                Use u(s);
                s.bind(1, k.contact);
                if (!s.step())
                    continue; // the contact is gone
                now = s.text(0);
            }
            // Compared as exact text. Say the recording moved a date from Monday to Wednesday: if
            // it still holds Wednesday, Monday is put back; if it now holds Friday, a later change
            // set it, and restoring Monday would lose that.
            if (now != k.after) {
                result.changedSince.push_back(ChangedSince{k.contact, k.field, k.after, now});
                continue;
            }
            auto &s = prepare(update);
            Use u(s);
            s.bind(1, k.contact).bind(2, k.before);
            s.run();
            ++result.restored;
        }
        // Pairs each DELETE with the field of the result that gets its number of deleted rows.
        for (const auto &[sql, count] :
             {std::pair{"DELETE FROM history WHERE recording = ?1", &result.records},
              std::pair{"DELETE FROM attachments WHERE recording = ?1", &result.attachments}}) {
            auto &s = prepare(sql);
            Use u(s);
            s.bind(1, id);
            s.run();
            *count = s.affected();
        }
        // The recording's own row stays, with the time it was taken back; the check on undone
        // above then refuses a second time.
        auto &s = prepare("UPDATE recordings SET undone = ?2 WHERE id = ?1");
        Use u(s);
        s.bind(1, id).bind(2, nowIso());
        s.run();
    });
    return result;
}

} // namespace cmhost

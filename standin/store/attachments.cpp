// Files attached to contacts.
#include "store/store.h"

namespace cmhost {

qint64 Store::addAttachment(const AttachmentRow &row)
{
    // The key is assigned by the database and comes back through RETURNING, so one statement both
    // stores the row and tells its seq; row.seq is not bound.
    auto &s = prepare("INSERT INTO attachments(contact_id, path, name, size, attached, recording) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6) RETURNING seq");
    Use u(s);
    // An empty attached text is replaced by the current time, so a row that must keep an earlier
    // time has to bring it along.
    s.bind(1, row.contactId)
        .bind(2, row.path)
        .bind(3, row.name)
        .bind(4, row.size)
        .bind(5, row.attached.isEmpty() ? nowIso() : row.attached);
    // Zero means no recording and is stored as NULL, not as the number 0.
    if (row.recording != 0)
        s.bind(6, row.recording);
    else
        s.bindNull(6);
    return s.returnedKey();
}

std::vector<AttachmentRow> Store::attachments()
{
    std::vector<AttachmentRow> rows;
    // The recording column is not selected, so a row read here does not tell which recording added
    // it.
    auto &s = prepare("SELECT seq, contact_id, path, name, size, attached FROM attachments ORDER BY seq");
    Use u(s);
    while (s.step())
        rows.push_back(AttachmentRow{s.integer(0), s.text(1), s.text(2), s.text(3), s.integer(4), s.text(5)});
    return rows;
}

std::vector<AttachmentRow> Store::attachmentsOf(const QString &contactId)
{
    std::vector<AttachmentRow> rows;
    // A contact without attachments, or an unknown ID, gives an empty list and no error.
    auto &s = prepare("SELECT seq, contact_id, path, name, size, attached FROM attachments "
                      "WHERE contact_id = ?1 ORDER BY seq");
    Use u(s);
    s.bind(1, contactId);
    while (s.step())
        rows.push_back(AttachmentRow{s.integer(0), s.text(1), s.text(2), s.text(3), s.integer(4), s.text(5)});
    return rows;
}

} // namespace cmhost

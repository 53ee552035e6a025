/*
 * Gathers one history record in memory and writes it to the store in a single step. Add starts an
 * empty record, SetDataEx fills it in one or more calls, and Update checks it, stores it and
 * announces the change. The object shares its connection with the database object that made it.
 */
#include "model/history.h"

#include "model/arguments.h"
#include "model/dates.h"
#include "model/errors.h"

#include "automation/qt/convert.h"

namespace cmhost {

using namespace automation;

HistoryObject::HistoryObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c)
    : HostObject(std::move(host)), c_(c)
{
}

Variant HistoryObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                            std::u16string_view member)
{
    if (kind == CallKind::PropertyPut)
        unknownMember(member);
    Store &store = c_->require(*host_);
    if (n == "add") {
        expect(a, 0);
        // Starting again discards whatever an unfinished record had gathered.
        pending_ = std::map<int, QString>{};
        return {};
    }
    if (n == "setdataex") {
        expect(a, 2);
        if (a[0].type() != VarType::Int16ArrayRef || a[1].type() != VarType::TextArrayRef)
            raise(err::DispTypeMismatch);
        if (!pending_)
            raise(hosterr::NoPendingRecord, u"No history record is being added (call Add first).");
        const auto &ids = a[0].int16Array();
        const auto &values = a[1].textArray();
        if (ids.size() != values.size())
            raise(hosterr::BadValue, u"The field and value arrays differ in length.");
        // Fields go into a copy, so an unknown one leaves the pending record untouched. With
        // fields 25 and 99, 25 reaches the copy, 99 raises, and neither is kept. If a field
        // repeats, its last value wins.
        std::map<int, QString> next = *pending_;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            switch (ids[i]) {
            case 6:
            case 25:
            case 26:
            case 27:
            case 29:
                next[ids[i]] = qs(values[i]);
                break;
            default:
                unknownField(ids[i]);
            }
        }
        pending_ = std::move(next);
        return {};
    }
    if (n == "update") {
        expect(a, 0);
        if (!pending_)
            raise(hosterr::NoPendingRecord, u"No history record is being added (call Add first).");
        // Indexing the map gives an empty text for a field that was not set, so a missing contact
        // ID is caught by the contact check below.
        auto &p = *pending_;
        HistoryRow row;
        row.type = p[25];
        row.regarding = p[26];
        row.dateText = p[27];
        row.contactId = p[29];
        row.manager = p[6];
        // The text is stored as sent, with the moment read from it beside it. A failure here or in
        // the contact check keeps the pending record, so the caller can correct a field and call
        // Update again.
        const MomentReading reading = readMoment(row.dateText);
        if (!reading.moment)
            raise(hosterr::BadDateText, us(reading.problem));
        row.when = *reading.moment;
        if (!store.hasContact(row.contactId))
            raise(hosterr::ContactNotFound,
                  us(QStringLiteral("No contact with ID \"%1\" (field 29).").arg(row.contactId)));
        // May begin a recording, so it comes after the checks that can refuse the record.
        row.recording = host_->recordingForWrite();
        store.addHistory(row);
        // Cleared only once the record is stored; if the store throws, the record is still
        // pending.
        pending_.reset();
        host_->changed(Change::History, row.contactId);
        return {};
    }
    unknownMember(member);
}

} // namespace cmhost

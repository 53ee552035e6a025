/*
 * Reads the contacts of a file one by one and looks each up in an index of those already known, by
 * e-mail address first and then by name and company. Each contact joins the index after its own
 * lookup, so repeats within the file are found as well as those of the database.
 */
#include "exchange/preview.h"

namespace cmhost::exchange {

QString DuplicateIndex::nameKey(const QString &name, const QString &company)
{
    // No key when both are blank, or all nameless contacts would count as repeats of one another.
    // One blank part is allowed: a name without a company matches only the same name without a
    // company.
    if (name.trimmed().isEmpty() && company.trimmed().isEmpty())
        return {};
    return name.simplified().toCaseFolded() + QChar(0) + company.simplified().toCaseFolded();
}

void DuplicateIndex::addExisting(const QString &id, const QString &name, const QString &company,
                                 const QString &email)
{
    const QString mail = email.trimmed().toCaseFolded();
    if (!mail.isEmpty())
        emails_.insert(mail, Owner{id, 0});
    const QString key = nameKey(name, company);
    if (!key.isEmpty())
        names_.insert(key, Owner{id, 0});
}

std::optional<Duplicate> DuplicateIndex::find(const Contact &contact) const
{
    Duplicate d;
    d.line = contact.line;
    d.name = displayName(contact);
    const QString mail = contact.value(Field::Email).trimmed().toCaseFolded();
    const Owner *owner = nullptr;
    if (!mail.isEmpty()) {
        if (const auto found = emails_.constFind(mail); found != emails_.constEnd()) {
            owner = &*found;
            d.reason = QStringLiteral("same e-mail address (%1)").arg(contact.value(Field::Email).trimmed());
        }
    }
    // Also reached when the contact has an address that is not known, so a new address doesn't
    // hide a known name and company.
    if (!owner) {
        const QString key = nameKey(contact.value(Field::Name), contact.value(Field::Company));
        if (const auto found = names_.constFind(key); !key.isEmpty() && found != names_.constEnd()) {
            owner = &*found;
            d.reason = QStringLiteral("same name and company");
        }
    }
    if (!owner)
        return std::nullopt;
    d.existingId = owner->id;
    d.otherLine = owner->line;
    return d;
}

void DuplicateIndex::add(const Contact &contact)
{
    const QString mail = contact.value(Field::Email).trimmed().toCaseFolded();
    if (!mail.isEmpty() && !emails_.contains(mail))
        emails_.insert(mail, Owner{QString(), contact.line});
    const QString key = nameKey(contact.value(Field::Name), contact.value(Field::Company));
    if (!key.isEmpty() && !names_.contains(key))
        names_.insert(key, Owner{QString(), contact.line});
}

ImportPreview previewImport(const QByteArray &data, const ReadOptions &options, DuplicateIndex index,
                            int firstRows, const std::function<bool(double)> &progress)
{
    ContactFile file(data, options);
    ImportPreview preview;
    preview.format = file.format();
    Contact contact;
    while (file.next(contact)) {
        if (int(preview.first.size()) < firstRows)
            preview.first.push_back(contact);
        if (auto d = index.find(contact)) {
            // Counts every duplicate but keeps only the first duplicatesKept.
            if (preview.duplicateCount++ < ImportPreview::duplicatesKept)
                preview.duplicates.push_back(std::move(*d));
        }
        // Must follow find(), or each contact with a key would be its own duplicate.
        index.add(contact);
        if (progress && (file.count() % 1024) == 0 && !progress(file.progress()))
            break;
    }
    preview.count = file.count();
    preview.mapping = file.mapping();
    preview.problems = file.problems();
    preview.columns = file.columns();
    return preview;
}

} // namespace cmhost::exchange

// A database moved to another place, of either engine: every table of the
// user's data, row by row with its own keys, in one transaction on the
// target, checked by counts and a checksum of every row before it is kept.
#include "store/migrations.h"
#include "store/store.h"

#include <QCryptographicHash>

#include <algorithm>

namespace cmhost {

namespace {

std::string selectAll(const CopiedTable &t)
{
    return std::string("SELECT * FROM ") + t.name + " ORDER BY " + t.key;
}

} // namespace

DatabaseSum Store::checksum()
{
    DatabaseSum sum;
    QCryptographicHash all(QCryptographicHash::Sha256);
    for (const CopiedTable &t : copiedTables()) {
        // A digest of each row, each value as text marked as a value or
        // none and its length given (no two rows read as the same bytes);
        // the digests sorted, so that the engines' orders of texts (their
        // collations) do not matter.
        std::vector<QByteArray> digests;
        Statement &s = prepare(selectAll(t));
        Use u(s);
        while (s.step()) {
            QCryptographicHash row(QCryptographicHash::Sha256);
            for (int c = 0; c < s.columnCount(); ++c) {
                if (s.isNull(c)) {
                    row.addData(QByteArrayView("-;"));
                    continue;
                }
                const QByteArray value = s.text(c).toUtf8();
                row.addData(QByteArray::number(value.size()) + ':' + value + ';');
            }
            digests.push_back(row.result());
        }
        std::sort(digests.begin(), digests.end());
        all.addData(QByteArray(t.name) + ':' + QByteArray::number(qint64(digests.size())) + '\n');
        for (const QByteArray &d : digests)
            all.addData(d);
        sum.rows.emplace_back(QString::fromLatin1(t.name), qint64(digests.size()));
    }
    sum.sha256 = QString::fromLatin1(all.result().toHex());
    return sum;
}

DatabaseSum Store::copy(const QString &source, const QString &target, bool replace)
{
    auto from = Store::open(source, Mode::ReadOnly);
    if (from->isNamedBy(target))
        throw StoreError("cannot copy a database onto itself");
    const DatabaseSum sum = from->checksum();
    makeNew(target, replace, [&](Store &to) {
        for (const CopiedTable &t : copiedTables()) {
            Statement &read = from->prepare(selectAll(t));
            Use r(read);
            Statement *insert = nullptr;
            while (read.step()) {
                const int columns = read.columnCount();
                if (!insert) {
                    std::string sql = std::string("INSERT INTO ") + t.name + "(";
                    std::string values = "VALUES(";
                    for (int c = 0; c < columns; ++c) {
                        // Column names come from the program's own tables.
                        sql += (c ? ", " : "") + read.columnName(c).toStdString();
                        values += (c ? ", ?" : "?") + std::to_string(c + 1);
                    }
                    insert = &to.prepare(sql + ") " + values + ")");
                }
                Use w(*insert);
                for (int c = 0; c < columns; ++c) {
                    if (read.isNull(c))
                        insert->bindNull(c + 1);
                    else
                        insert->bind(c + 1, read.text(c));
                }
                insert->run();
            }
            if (t.assignedKey)
                to.sql_.engine().keysCopied(t.name, t.key);
        }
        // Checked before it is kept: the same rows, the same values.
        const DatabaseSum copied = to.checksum();
        if (copied.rows != sum.rows || copied.sha256 != sum.sha256)
            throw StoreError("the copy differs from " + from->path().toStdString() +
                             " (rows or checksum): nothing was kept");
    });
    return sum;
}

} // namespace cmhost

// The bytes of a contact file as text: its byte-order mark, UTF-16, files that
// are not UTF-8, and its lines (CRLF, LF or a lone CR).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace cmhost::exchange {

// The file's bytes with any byte-order mark taken off; a UTF-16 file (which
// announces itself with one) comes back as UTF-8, line for line.
struct FileText {
    QByteArray bytes;
    bool wasUtf16 = false;
    bool hadByteOrderMark = false;
};
FileText fileText(const QByteArray &data);

bool isUtf8(QByteArrayView bytes);
// UTF-8, or else the bytes read as Windows-1252 (what spreadsheets on
// Windows write), which never fails.
QString decodeText(QByteArrayView bytes, bool *wasUtf8 = nullptr);

// The text with every UTF-16 surrogate that is not half of a pair replaced by
// U+FFFD: some character sets' decoders (UTF-7) leave such halves, which no
// file can hold.
QString wellFormed(QString text);

// One line of a file.
struct Line {
    QByteArrayView text;    // without its line break
    QByteArrayView withEnd; // with it
    int number = 0;         // from 1
    qint64 offset = 0;      // of its first byte
};

// The lines of `bytes`, in order.
class LineReader {
public:
    explicit LineReader(QByteArrayView bytes) : bytes_(bytes) {}
    bool next(Line &line);
    qint64 position() const { return pos_; }

private:
    QByteArrayView bytes_;
    qint64 pos_ = 0;
    int number_ = 0;
};

} // namespace cmhost::exchange

/*
 * Takes a file's content from raw bytes to lines and strings. The byte-order mark has to come off
 * first, because the line reader and the decoder take their input as plain bytes. Lines are views
 * into the caller's buffer, which must outlive them. Each value is decoded separately, so one that
 * is not UTF-8 does not change how the others are read.
 */
#include "exchange/text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace cmhost::exchange {

FileText fileText(const QByteArray &data)
{
    FileText text;
    if (data.startsWith("\xEF\xBB\xBF")) {
        text.bytes = data.mid(3);
        text.hadByteOrderMark = true;
    } else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        // The decoder learns the byte order from the mark and drops it, so both orders share this
        // branch.
        QStringDecoder decode(QStringDecoder::Utf16);
        text.bytes = QString(decode(data)).toUtf8();
        text.wasUtf16 = true;
        text.hadByteOrderMark = true;
    } else {
        text.bytes = data;
    }
    return text;
}

bool isUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error. The conversion to QString runs the
    // decoder, so hasError must come after it.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decode(bytes));
    return !decode.hasError();
}

QString decodeText(QByteArrayView bytes, bool *wasUtf8)
{
    // A value may begin with U+FEFF, which is text here: only the file's own
    // byte-order mark is taken off (fileText).
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    const bool ok = !utf8.hasError();
    if (wasUtf8)
        *wasUtf8 = ok;
    if (ok)
        return text;
    QStringDecoder windows("windows-1252");
    if (windows.isValid())
        return windows(bytes);
    // Latin-1 maps every byte, so this works where Qt has no windows-1252 decoder.
    return QString::fromLatin1(bytes);
}

QString wellFormed(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
    return text;
}

bool LineReader::next(Line &line)
{
    const qint64 size = bytes_.size();
    if (pos_ >= size)
        return false;
    const qint64 start = pos_;
    qint64 end = start;
    while (end < size && bytes_[end] != '\n' && bytes_[end] != '\r')
        ++end;
    qint64 after = end;
    if (after < size) {
        // CRLF counts as one break: "a\r\n\nb" gives "a", "" and "b".
        if (bytes_[after] == '\r' && after + 1 < size && bytes_[after + 1] == '\n')
            after += 2;
        else
            after += 1;
    }
    line.text = bytes_.sliced(start, end - start);
    line.withEnd = bytes_.sliced(start, after - start);
    line.number = ++number_;
    line.offset = start;
    pos_ = after;
    return true;
}

} // namespace cmhost::exchange

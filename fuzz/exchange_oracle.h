// What both contact-file targets check beyond "no crash": every contact read
// from the input, written out in either format and read back, is the same
// contact again (an export imports back to the same contacts).
#pragma once

#include "exchange/contactfile.h"
#include "exchange/writers.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

inline void checkRoundTrip(const cmhost::exchange::Contact &contact)
{
    using namespace cmhost::exchange;
    for (const Format format : {Format::VCard, Format::Csv}) {
        const QByteArray file = format == Format::VCard ? vcard(contact)
                                                        : csvStart() + csvRecord(contactColumns()) +
                                                              csvRecord(contactValues(contact));
        ReadOptions options;
        options.format = format;
        ContactFile back(file, options);
        Contact again;
        if (!back.next(again) || back.problems().hasErrors() || !(again == contact)) {
            std::fprintf(stderr, "%s export does not read back to the same contact:\n%s\n",
                         qPrintable(formatName(format)), file.constData());
            for (int i = 0; i < fieldCount; ++i) {
                if (contact.values[i] != again.values[i])
                    std::fprintf(stderr, "field %s: \"%s\" came back as \"%s\"\n", fields()[i].key,
                                 qPrintable(contact.values[i]), qPrintable(again.values[i]));
            }
            std::abort();
        }
    }
}

// Reads every contact of the input in `format`, and checks each one's round trip.
inline void readAll(const std::uint8_t *data, std::size_t size, cmhost::exchange::Format format)
{
    using namespace cmhost::exchange;
    ReadOptions options;
    options.format = format;
    ContactFile file(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), options);
    Contact contact;
    while (file.next(contact))
        checkRoundTrip(contact);
    (void)file.problems().firstError();
    for (const Problem &p : file.problems().list())
        (void)p.describe();
}

} // namespace fuzzing

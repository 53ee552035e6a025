// Writes the seed corpora: the payloads of the calls a recording makes and
// of the contact manager's replies, written by the protocol's own writer as
// the program and the contact manager write them, and two lookup files.
//   fuzz_make_seeds CORPUS_FOLDER              (writes CORPUS/call, reply, lookup)
// With --largest, the largest inputs the protocol allows instead (a call of
// 16 MiB of values each one byte or four long, one text of 16 MiB; a reply
// of 64 MiB): too large to keep in the repository, written at each run.
//   fuzz_make_seeds FOLDER --largest
#include "objects.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>

using namespace automation;
using namespace automation::dbus::protocol;

namespace {

QString folder;
int written = 0;
fuzzing::Objects objects;

void save(const char *kind, const char *name, const QByteArray &bytes)
{
    QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(kind));
    QFile f(QStringLiteral("%1/%2/%3").arg(folder, QLatin1String(kind), QLatin1String(name)));
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
        ++written;
}

// A call as the program's proxy writes it (released ids, what is called,
// the arguments), after the fuzz target's first byte (the call's form:
// Invoke, InvokeId by a dispatch ID, InvokeVia through `property`).
void call(const char *name, QList<std::uint32_t> released, std::u16string member, CallKind kind,
          std::vector<Variant> args, std::int32_t dispId = 0, std::u16string_view property = {})
{
    Writer w;
    w.byte(std::uint8_t(member.empty()     ? CallForm::InvokeId
                        : property.empty() ? CallForm::Invoke
                                           : CallForm::InvokeVia));
    w.ids(released);
    if (member.empty()) {
        w.int32(dispId);
    } else {
        if (!property.empty())
            w.text(property);
        w.byte(static_cast<std::uint8_t>(kind));
        w.text(member);
    }
    w.count(args.size());
    for (const auto &a : args)
        w.value(a, objects.toId);
    save("call", name, w.bytes());
}

// A reply as the contact manager writes it, after the byte that tells the
// fuzz target the call's arguments.
void reply(const char *name, std::uint8_t shape, Variant result, const std::vector<Variant> &args)
{
    save("reply", name, QByteArray(1, char(shape)) + writeReply(std::move(result), args, objects.toId));
}

// The largest payloads: a call's 16 MiB (ObjectExporter::maxPayloadBytes), a
// reply's 64 MiB (ObjectExporter::maxReplyBytes), each after the target's byte.
constexpr int largestCallBytes = 16 * 1024 * 1024;
constexpr int largestReplyBytes = 64 * 1024 * 1024;

// A call of OpenFile whose arguments fill the largest payload: `values`
// writes them, given the bytes left.
void largestCall(const char *name, const std::function<void(Writer &, int left)> &values)
{
    Writer head;
    head.byte(0);
    head.ids({});
    head.byte(static_cast<std::uint8_t>(CallKind::Method));
    head.text(u"OpenFile");
    Writer w = head;
    values(w, 1 + largestCallBytes - int(head.bytes().size()));
    save("call", name, w.bytes());
}

int writeLargest()
{
    largestCall("largest-empty-values", [](Writer &w, int left) {
        w.count(std::size_t(left - 4));
        for (int i = 0; i < left - 4; ++i)
            w.value(Variant(), {});
    });
    largestCall("largest-empty-texts", [](Writer &w, int left) {
        const int n = (left - 4 - 1 - 4) / 4;
        w.count(1);
        w.byte(static_cast<std::uint8_t>(VarType::TextArrayRef));
        w.count(std::size_t(n));
        for (int i = 0; i < n; ++i)
            w.count(0);
    });
    largestCall("largest-text", [](Writer &w, int left) {
        w.count(1);
        w.value(Variant::text(std::u16string(std::size_t(left - 4 - 1 - 4) / 2, u'x')), {});
    });
    // A text result as long as a reply may be.
    reply("largest-text", 0,
          Variant::text(std::u16string(std::size_t(largestReplyBytes - 4 - 1 - 4) / 2, u'x')), {});
    return written == 4 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool largest = argc == 3 && QByteArray(argv[2]) == "--largest";
    if (argc != 2 && !largest) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER [--largest]\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    if (largest)
        return writeLargest();
    std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
    std::vector<std::u16string> values{u"1", u"Réunion à Genève — 東京\r\nLine two", u"14/12/2026 13:05",
                                       u"RPV5T7-FHJFJE", u"QYXQKQ-25XBYQ"};
    std::int16_t level = 0;
    std::u16string path = u"/home/user/.local/share/cmhost/lookup.tmp";

    call("openex", {}, u"OpenEx", CallKind::Method, {Variant::text(u"")});
    call("users-uniqueid", {}, u"UniqueID", CallKind::Method, {Variant::int16(1)});
    call("create-view", {}, u"Create", CallKind::Method, {Variant::int16(1), Variant::text(u"CV")});
    call("data-1", {}, u"Data", CallKind::PropertyGet, {Variant::int16(1)});
    call("data-42", {2}, u"Data", CallKind::PropertyGet, {Variant::text(u"42")});
    call("setfield", {}, u"SetField", CallKind::Method, {Variant::text(u"42"), Variant::date(Date{46370.0})});
    call("movenext-released", {4, 5, 6}, u"MoveNext", CallKind::Method, {});
    call("iseof", {}, u"isEOF", CallKind::PropertyGet, {});
    call("lockedit", {}, u"Edit", CallKind::Method, {Variant::int16Ref(level)});
    call("setdataex", {}, u"SetDataEx", CallKind::Method,
         {Variant::int16ArrayRef(fields), Variant::textArrayRef(values)});
    call("loadlookup", {}, u"LoadLookUpQuery", CallKind::Method, {Variant::textRef(path)});
    call("bool-object", {}, u"GoTo", CallKind::PropertyPut,
         {Variant::boolean(true), Variant::object(objects.held[0]), Variant()});
    call("register-by-id", {}, u"", CallKind::Method, {Variant::int32(1)}, 1);
    call("via-notehistory-setdataex", {7}, u"SetDataEx", CallKind::Method,
         {Variant::int16ArrayRef(fields), Variant::textArrayRef(values)}, 0, u"NoteHistory");
    call("via-users-uniqueid", {}, u"UniqueID", CallKind::PropertyGet, {Variant::int16Ref(level)}, 0,
         u"Users");

    reply("text", 0, Variant::text(u"RPV5T7-FHJFJE"), {});
    reply("int16", 0, Variant::int16(3), {});
    reply("bool", 0, Variant::boolean(false), {});
    reply("date", 0, Variant::date(Date{46370.5}), {});
    reply("object", 0, Variant::object(objects.held[1]), {});
    reply("empty", 0, Variant(), {});
    reply("int16-ref", 0b01, Variant(), {Variant::int16Ref(level)});
    reply("text-ref", 0b10, Variant::int32(0), {Variant::textRef(path)});
    reply("setdataex-arrays", 0b11, Variant(),
          {Variant::int16ArrayRef(fields), Variant::textArrayRef(values)});

    save("lookup", "saved", "cmhost lookup 1\ndatabase /home/user/demo.cmdb\nRPV5T7-FHJFJE\nQYXQKQ-25XBYQ\n");
    save("lookup", "empty-lookup", "cmhost lookup 1\ndatabase /home/user/demo.cmdb\n");
    std::printf("%d seeds written under %s\n", written, argv[1]);
    return written == 24 ? 0 : 1;
}

// Automation over COM against objects no one here wrote: Wine's own
// Scripting.Dictionary and Scripting.FileSystemObject (scrrun.dll), created
// by ProgID and called late-bound, as the program calls the contact manager.
#include "comtest.h"

#include "automation/com/transport.h"
#include "automation/error.h"

#include <windows.h>

using namespace automation;
using comtest::errorOf;

namespace {

// The temporary folder, without a final backslash.
std::u16string temporaryFolder()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::u16string folder(reinterpret_cast<const char16_t *>(temp));
    if (!folder.empty() && folder.back() == u'\\')
        folder.pop_back();
    return folder;
}

class Dictionary : public testing::Test {
protected:
    void SetUp() override { dict = Object(com::createObject(u"Scripting.Dictionary")); }
    Object dict;
};

TEST_F(Dictionary, LateBoundMembers)
{
    dict.call(u"Add", Text(u"a"), I4(1));
    dict.call(u"Add", Text(u"b"), Text(u"two"));
    EXPECT_EQ(dict.get(u"Count"), I4(2));
    EXPECT_EQ(dict.get(u"Item", Text(u"a")), I4(1));
    EXPECT_EQ(dict.get(u"Item", Text(u"b")), Text(u"two"));
    EXPECT_EQ(dict.call(u"Exists", Text(u"a")), Bool(true));
    EXPECT_EQ(dict.call(u"Exists", Text(u"zz")), Bool(false));
    // A put with an index: the value is the named argument.
    dict.put(u"Item", Text(u"a"), DateV(Date{36526.5}));
    EXPECT_EQ(dict.get(u"Item", Text(u"a")), DateV(Date{36526.5}));
    dict.call(u"Remove", Text(u"a"));
    EXPECT_EQ(dict.get(u"Count"), I4(1));
}

TEST_F(Dictionary, KeysByReference)
{
    std::u16string key = u"k";
    std::int16_t number = 12;
    dict.call(u"Add", Ref(key), Ref(number));
    EXPECT_EQ(dict.get(u"Item", Text(u"k")), I2(12));
    EXPECT_EQ(dict.call(u"Exists", Ref(key)), Bool(true));
}

TEST_F(Dictionary, Failures)
{
    dict.call(u"Add", Text(u"a"), I4(1));
    // "This key is already associated with an element of this collection"
    // (0x800A01C9; Wine's scrrun gives no text with it).
    EXPECT_EQ(errorOf([&] { dict.call(u"Add", Text(u"a"), I4(2)); }), 457);
    // "Element not found" (0x800A802B).
    EXPECT_EQ(errorOf([&] { dict.call(u"Remove", Text(u"nope")); }), 32811);
    EXPECT_EQ(errorOf([&] { dict.call(u"NoSuchMember"); }), err::UnknownName);
    // Keys gives an array, which no Variant holds.
    EXPECT_EQ(errorOf([&] { dict.call(u"Keys"); }), err::DispTypeMismatch);
    // It fires no events.
    EXPECT_EQ(errorOf([&] { dict.ptr()->setEventSink([](std::u16string_view, std::vector<Variant> &) {}); }),
              err::MemberNotFound);
}

TEST(FileSystemObject, FilesAndFolders)
{
    Object fso(com::createObject(u"Scripting.FileSystemObject"));
    const std::u16string folder = temporaryFolder();
    EXPECT_EQ(fso.call(u"FolderExists", Text(folder)), Bool(true));

    const std::u16string name = fso.call(u"GetTempName").asText();
    EXPECT_FALSE(name.empty());
    const std::u16string path = fso.call(u"BuildPath", Text(folder), Text(name)).asText();
    EXPECT_EQ(path, folder + u"\\" + name);

    Object stream = fso.getObject(u"CreateTextFile", Text(path));
    stream.call(u"WriteLine", Text(u"Zoë «x»"));
    stream.call(u"Close");
    stream.release();
    EXPECT_EQ(fso.call(u"FileExists", Text(path)), Bool(true));
    Object file = fso.getObject(u"GetFile", Text(path));
    EXPECT_EQ(file.get(u"Name"), Text(name));
    file.release();

    Object reader = fso.getObject(u"OpenTextFile", Text(path));
    EXPECT_EQ(reader.call(u"ReadLine"), Text(u"Zoë «x»"));
    reader.call(u"Close");
    reader.release();

    fso.call(u"DeleteFile", Text(path));
    EXPECT_EQ(fso.call(u"FileExists", Text(path)), Bool(false));
}

TEST(FileSystemObject, Failures)
{
    // Numbered errors of the program (0x800A0035, 0x800A004C), with the
    // numbers' standard texts where the object gives none.
    Object fso(com::createObject(u"Scripting.FileSystemObject"));
    std::u16string description;
    EXPECT_EQ(errorOf([&] { fso.call(u"DeleteFile", Text(temporaryFolder() + u"\\no-such-file.txt")); },
                      &description),
              err::FileNotFound);
    EXPECT_EQ(description, u"File not found");
    EXPECT_EQ(errorOf([&] { fso.call(u"GetFolder", Text(u"C:\\no-such-folder")); }, &description),
              err::PathNotFound);
    EXPECT_EQ(description, u"Path not found");
}

} // namespace

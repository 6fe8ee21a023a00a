/*
 * Pins the catalogue's XML format: the exact bytes written, what is read back from them, and which
 * input is refused. Tests build a tree through FMXml or parse one from text, then compare
 * serialised bytes, the records taken from elements, or both. Those that touch the disk create the
 * folder layout in a temporary home first, write Files.xml there and load it again with a fresh
 * FMXml. The last test covers the delegate that runs ahead of a write and can stop it.
 */
#include "app/library/CatalogueCodec.h"
#include "app/library/CatalogueItems.h"
#include "app/library/FMXml.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "tests/app/library/StoreTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace std::string_literals;

namespace {

// Builds the tree that the nested fixture holds byte for byte, so any change to a value or to the
// order of calls here needs the fixture changed too. Parents are named by key: 1 is the Local
// root, 2 the Shared root, and the inserted folders use the keys returned to them.
void buildNested(FMXml& catalogue)
{
    const int kitchen = catalogue.insertFolderToFolder(1,
        { .title = "Kitchen",
            .color = 3,
            .thumbnail = "Thumbnail_20240303_090509_000000007.png",
            .password = "81aaec388138a8a2b5d0e79943c660c6",
            .passwordType = 1,
            .permissions = 2 },
        0);
    const int walls = catalogue.insertFolderToFolder(kitchen, { .title = "Walls" }, 0);
    // Adding appends while inserting at 0 puts first, so Kitchen holds Walls and then Plan; a
    // later test reaches Plan as child 1. The note mixes quotes, angle brackets, an ampersand, a
    // line feed and a tab because these need escaping in an attribute.
    catalogue.addFileToFolder(kitchen,
        { .title = "Plan",
            .color = 2,
            .file = "Plan.qlf",
            .modifiedDate = "2024-03-03 21:05",
            .fileSize = 123456,
            .thumbnail = "Thumbnail_20240303_090509_000000042.png",
            .note = "Wall \"A\" <north> & 'B'\n\ttiled",
            .curlAngle = 17,
            .customData = "unit=mm" });
    catalogue.insertFileToFolder(walls,
        { .title = "Nord Wand é",
            .file = "Nord Wand é.qlf",
            .modifiedDate = "2024-03-04 08:00",
            .fileSize = 9,
            .koofrHash = "5d41402abc4b2a76b9719d911017c592",
            .customData = "x" },
        0);
    catalogue.addFileToFolder(2, { .title = "Shared plan", .file = "Shared plan.qlf" });
}

// Returns well-formed nesting, such as "<Folder><Folder></Folder></Folder>" for depth 2, so that
// depth alone can be the reason for a refusal.
std::string nestedFolders(int depth)
{
    std::string bytes;
    for (int level = 0; level < depth; ++level)
        bytes += "<Folder>";
    for (int level = 0; level < depth; ++level)
        bytes += "</Folder>";
    return bytes;
}

// Stores what goes to disk ahead of the catalogue, or fails to while `refusing`.
class AheadOfTheCatalogue final : public FMXmlDelegate {
public:
    kit::Expected<void> xmlFileWillBeWritten(const FMXml&) override
    {
        if (refusing)
            return kit::fail("test", 5, "the disk refused what goes ahead");
        return {};
    }

    // Flipped by the test between writes; the delegate is asked again each time, so a refusal does
    // not stick.
    bool refusing = false;
};

} // namespace

TEST(CatalogueFormat, WritesGoldenFilesByteExactAndReadsThemBack)
{
    struct Case {
        const char* fixture;
        std::function<void(FMXml&)> build;
    };
    const Case cases[] = {
        { "empty.xml", [](FMXml&) {} },
        { "nested.xml", buildNested },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        test::TempHome home;
        const auto folders = DocumentFolders::inHome();
        ASSERT_TRUE(folders.createLayout());
        auto loaded = FMXml::init(folders, false, {});
        ASSERT_FALSE(loaded.damagedCopy);
        c.build(*loaded.catalogue);
        ASSERT_TRUE(loaded.catalogue->writeXmlFile());

        const auto path = std::filesystem::path(folders.userDataFolder()) / "Files.xml";
        const auto golden = test::fixture(c.fixture);
        ASSERT_FALSE(golden.empty());
        // Comparing bytes rather than trees also pins attribute order, escaping and the XML
        // declaration.
        EXPECT_EQ(test::readFile(path), golden);
        EXPECT_TRUE(test::xmllintAccepts(path));

        const auto reread = FMXml::init(folders, false, {});
        // Reading back must give the same tree, and serialising that tree must give the same
        // bytes, so a load followed by a save does not alter the file.
        EXPECT_TRUE(reread.catalogue->xmlDocument().sameTree(loaded.catalogue->xmlDocument()));
        EXPECT_EQ(reread.catalogue->xmlData(), golden);
    }
}

TEST(CatalogueFormat, ReadsAttributeTextBackUnchanged)
{
    test::TempHome home;
    const auto folders = DocumentFolders::inHome();
    const auto catalogue = test::catalogueFrom(test::fixture("nested.xml"), folders);
    const auto* kitchen = catalogue->getItemAtPath("Local/Kitchen");
    ASSERT_TRUE(kitchen);
    const auto plan = getFileFromXMLElement(kitchen->child(1));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->note, "Wall \"A\" <north> & 'B'\n\ttiled");
    EXPECT_EQ(plan->fileSize, 123456u);
    EXPECT_EQ(plan->curlAngle, 17);
    const auto folder = getFolderFromXMLElement(*kitchen);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->permissions, 2);
    EXPECT_EQ(folder->passwordType, 1);
    // Kitchen holds one folder and one file, yet the expected count is 1, so the two kinds are not
    // added together.
    EXPECT_EQ(folder->numSubItems, 1);
    EXPECT_FALSE(folder->isCloud);
}

TEST(CatalogueFormat, WrittenTextReadsBackUnchanged)
{
    test::TempHome home;
    const auto folders = DocumentFolders::inHome();
    ASSERT_TRUE(folders.createLayout());
    // Each text is one that careless escaping would alter. An XML parser turns a raw carriage
    // return, line feed or tab in an attribute into a space, so these must be written as character
    // references. Text that already looks like an entity, such as "&amp;", must come back as those
    // five characters and not as "&".
    const std::string notes[] = { "line\r\nbreaks\rand\nfeeds", "\ttabs\t", "]]> & <!-- --> &amp; &#10;",
        "quote \" apostrophe '", "\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80", "  blanks  ", "" };
    auto catalogue = test::emptyCatalogue(folders);
    for (const auto& note : notes)
        ASSERT_NE(catalogue->addFileToFolder(1, { .title = note, .file = "a.qlf", .note = note }), 0);
    ASSERT_TRUE(catalogue->writeXmlFile());
    const auto path = std::filesystem::path(folders.userDataFolder()) / "Files.xml";
    EXPECT_TRUE(test::xmllintAccepts(path));
    const auto reread = FMXml::init(folders, false, {});
    ASSERT_FALSE(reread.damagedCopy);
    for (std::size_t index = 0; index < std::size(notes); ++index) {
        SCOPED_TRACE(notes[index]);
        // Keys count from 1 in the order the files were added to the folder, so notes[0] is file
        // 1.
        const auto file = getFileFromXMLElement(*reread.catalogue->getFileByKey(int(index) + 1, 1));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->note, notes[index]);
        EXPECT_EQ(file->title, notes[index]);
    }
    EXPECT_EQ(reread.catalogue->xmlData(), catalogue->xmlData());
}

TEST(CatalogueFormat, IgnoresBlankTextBetweenElements)
{
    test::TempHome home;
    const auto folders = DocumentFolders::inHome();
    const std::string indented = "<?xml version=\"1.0\"?>\n\n<XML version=\"2.00\">\n  <Folder key=\"1\" "
                                 "title=\"Local\" isRoot=\"YES\">\n\n    <File key=\"1\" title=\"A\" file=\"A.qlf\"/>\n"
                                 "  </Folder>\n  <Folder key=\"2\" title=\"Shared\" isRoot=\"YES\"/>\n</XML>\n";
    const std::string compact = "<XML version=\"2.00\"><Folder key=\"1\" title=\"Local\" isRoot=\"YES\"><File "
                                "key=\"1\" title=\"A\" file=\"A.qlf\"></File></Folder><Folder key=\"2\" "
                                "title=\"Shared\" isRoot=\"YES\"></Folder></XML>";
    // Both texts describe one tree, so they must serialise alike: blank text between elements is
    // dropped, and a self-closed element equals one with an empty body.
    EXPECT_EQ(test::catalogueFrom(indented, folders)->xmlData(), test::catalogueFrom(compact, folders)->xmlData());
}

TEST(CatalogueFormat, ReadsFileSizeAsDecimalInRecordsAndListings)
{
    test::TempHome home;
    const auto folders = DocumentFolders::inHome();
    struct Case {
        const char* stored;
        std::optional<std::uint64_t> size;
    };
    // "010" is ten, not octal eight, and "0x10" yields 0. The largest 64-bit value is kept, while
    // one more gives 0 instead of being clamped. Text that is no number counts as 0, but a missing
    // attribute stays distinct as nullopt.
    const Case cases[] = {
        { "010", 10 },
        { "0x10", 0 },
        { "18446744073709551615", UINT64_MAX },
        { "18446744073709551616", 0 },
        { "", 0 },
        { "size", 0 },
        { nullptr, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        const auto attribute = c.stored ? kit::format(" fileSize=\"%@\"", c.stored) : std::string();
        const auto catalogue = test::catalogueFrom(
            kit::format(
                "<XML><Folder key=\"1\" title=\"Local\"><File key=\"1\" file=\"a.qlf\"%@/></Folder></XML>", attribute),
            folders);
        EXPECT_EQ(getFileFromXMLElement(*catalogue->getFileByKey(1, 1))->fileSize, c.size);
        kit::Value::Array listed;
        catalogue->getListOfFilesInFolder(1, CatalogueTree::kFileSize, "", listed, folders);
        ASSERT_EQ(listed.size(), 1u);
        // A listing has no absent state, so a missing size shows as 0. Its integers are signed, so
        // the largest unsigned size is expected as -1.
        EXPECT_EQ(*listed[0].find("fileSize")->integer(), static_cast<std::int64_t>(c.size.value_or(0)));
    }
}

TEST(CatalogueFormat, UpdateChangesAttributesInPlaceAndAppendsNewOnes)
{
    test::TempHome home;
    const auto folders = DocumentFolders::inHome();
    const auto older = test::catalogueFrom("<XML><Folder key=\"1\" title=\"Local\"><File key=\"1\" title=\"A\" "
                                           "file=\"A.qlf\" fileSize=\"3\"></File><File key=\"2\" koofrHash=\"h\" "
                                           "title=\"B\"></File></Folder></XML>",
        folders);
    // Existing attributes keep their place and new ones go to the end: file 1 gets its title and
    // fileSize changed where they stand, then color and koofrHash appended. Its file name was not
    // given in the update and stays "A.qlf".
    ASSERT_TRUE(older->updateFileWithKey(1, 1, { .title = "A2", .fileSize = 4, .koofrHash = "new" }));
    // An empty koofrHash is a value, not an omission: it overwrites "h" in place. The color and
    // size left at their defaults are still written, as "0".
    ASSERT_TRUE(older->updateFileWithKey(2, 1, { .title = "B2", .koofrHash = "" }));
    EXPECT_EQ(older->xmlData(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML><Folder key=\"1\" title=\"Local\"><File key=\"1\" "
        "title=\"A2\" file=\"A.qlf\" fileSize=\"4\" color=\"0\" koofrHash=\"new\"></File><File key=\"2\" "
        "koofrHash=\"\" title=\"B2\" color=\"0\" fileSize=\"0\"></File></Folder></XML>");
}

TEST(CatalogueFormat, StripsControlCharactersSoTheFileStaysReadable)
{
    test::TempHome home;
    const auto folders = DocumentFolders::inHome();
    ASSERT_TRUE(folders.createLayout());
    test::LogCapture log;
    auto catalogue = test::emptyCatalogue(folders);
    // The note's literal is split because "\x0b" followed directly by "b" would be read as one
    // longer hex escape. The s suffix keeps the bytes after the embedded NUL, which a plain C
    // string would cut off.
    const int key = catalogue->addFileToFolder(1,
        { .title = "Plan\x01"s,
            .file = "Plan.qlf",
            .note = "a\x0b"
                    "b\0c\x7f\t\xff"s });
    ASSERT_EQ(key, 1);
    ASSERT_TRUE(catalogue->writeXmlFile());

    const auto path = std::filesystem::path(folders.userDataFolder()) / "Files.xml";
    EXPECT_TRUE(test::xmllintAccepts(path));
    const auto reread = FMXml::init(folders, false, {});
    EXPECT_FALSE(reread.damagedCopy);
    const auto plan = getFileFromXMLElement(*reread.catalogue->getFileByKey(1, 1));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->title, "Plan");
    // The vertical tab and the NUL are dropped, while 0x7F and the tab are legal in XML 1.0 and
    // stay. The byte 0xFF is not valid UTF-8 and comes back as U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(plan->note, "abc\x7f\t\xef\xbf\xbd");
    EXPECT_TRUE(log.contains("stripped characters XML cannot hold"));
}

TEST(CatalogueFormat, RefusesMalformedInputWithoutCrashing)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each row fails for its own reason. XML 1.0 forbids character 1 even when written as a
    // reference, and the 300 nested folders are well formed, so just their depth is at fault.
    const Case cases[] = {
        { "empty", "" },
        { "cut short", "<XML version=\"2.00\"><Folder key=\"1\"" },
        { "two roots", "<XML/><XML/>" },
        { "control character reference", "<XML a=\"&#1;\"/>" },
        { "external entity", "<!DOCTYPE XML [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><XML a=\"&e;\"/>" },
        { "nested past the parser's limit", nestedFolders(300) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        // The length is passed explicitly, so the empty row reaches the reader as a span of zero
        // bytes.
        EXPECT_FALSE(CatalogueCodec::read(std::span(data, c.bytes.size())));
    }
}

// Neither write goes ahead of what the delegate could not store: each answers the failure and leaves
// the file as it was, and the tree goes with the next write once it could.
TEST(CatalogueFormat, NoWriteGoesAheadOfWhatItsDelegateCouldNotStore)
{
    test::TempHome home;
    const auto folders = DocumentFolders::inHome();
    ASSERT_TRUE(folders.createLayout());
    // The test keeps its own reference so that it can switch the refusal on and off while the
    // catalogue uses the delegate.
    const auto delegate = std::make_shared<AheadOfTheCatalogue>();
    auto catalogue = test::emptyCatalogue(folders, delegate);
    ASSERT_TRUE(catalogue->writeXmlFile());
    const auto path = std::filesystem::path(folders.userDataFolder()) / "Files.xml";
    const auto before = test::readFile(path);
    // Changes the tree in memory after the file was written, so a write that slipped through would
    // show as different bytes.
    ASSERT_NE(catalogue->addFileToFolder(1, { .title = "Plan", .file = "Plan.qlf" }), 0);
    test::LogCapture log;

    delegate->refusing = true;
    EXPECT_FALSE(catalogue->writeXmlFile());
    // The outer optional tells whether the callback has run and the inner value whether the write
    // worked, so a missing answer is not mistaken for a failed one.
    std::optional<kit::Expected<void>> later;
    catalogue->writeXmlFileLater([&](const kit::Expected<void>& written) { later = written; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return later.has_value(); }, test::kPatience));
    EXPECT_FALSE(*later);
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_TRUE(log.contains("Catalogue: not written"));

    delegate->refusing = false;
    ASSERT_TRUE(catalogue->writeXmlFile());
    // Plan is not added again: the refused writes left it in the tree, and this write carries it
    // to disk.
    EXPECT_EQ(test::readFile(path), catalogue->xmlData());
}

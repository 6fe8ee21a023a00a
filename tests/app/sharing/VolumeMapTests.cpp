/*
 * Checks the XML map of a shared volume from both sides. fileServerXmlText turns a catalogue tree
 * into map text, and FileServerXML parses such text and finds nodes by volume key and display
 * path. The first test compares the built text character for character, the second hands built
 * text straight to the reader, and the last two give the reader handwritten text, good and broken.
 */
#include "app/foundation/FMSDCont.h"
#include "app/library/CatalogueCodec.h"
#include "app/library/CatalogueTree.h"
#include "app/sharing/volume/FileServerXML.h"
#include "app/sharing/volume/MapElement.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The span borrows the bytes of `xml` without copying them; a temporary string passed in lives
// until the caller's full expression ends, so it outlasts the read.
CatalogueTree catalogue(const std::string& xml)
{
    auto root = CatalogueCodec::read(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    EXPECT_TRUE(root.has_value());
    return CatalogueTree(std::move(*root));
}

// The tag is left without its closing bracket, so the caller can end it as "/>" for an empty
// volume or as ">" with content and an end tag. The attribute spelling "useXmlForFileStrucure" is
// part of the compared text and has to match what the builder writes.
std::string volumeOpening()
{
    return "<Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + FMSDCont::shared().userDataPath("Documents/Local")
        + "\" useXmlForFileStrucure=\"YES\"";
}

// The answer is the tool's exit status alone, as its messages are discarded. A machine without
// xmllint gives a non-zero status too, so the tool must be installed for the test to pass.
bool xmllintAccepts(const std::filesystem::path& path)
{
    const std::string command = "xmllint --noout '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(VolumeMap, BuildsTheLocalRootInCatalogueOrder)
{
    struct Case {
        const char* name;
        std::string catalogue;
        std::string volumeContent; // empty: an empty Volume
    };
    // A display name is the title plus the disk file's extension: title "Plan" with file "Plan
    // 2.qlf" gives name "Plan.qlf" and systemName "Plan 2.qlf". Files and folders stay mixed as
    // the catalogue has them, so Zed precedes Kitchen and Alpha follows it. File key 1 occurs in
    // three folders, so a file's key identifies it only within its folder.
    const Case cases[] = {
        { "a title with a different disk name",
            "<XML><Folder key=\"1\" title=\"Local\" isRoot=\"YES\"><File key=\"3\" title=\"Plan\" file=\"Plan 2.qlf\"/>"
            "</Folder><Folder key=\"2\" title=\"Shared\" isRoot=\"YES\"/></XML>",
            "<File key=\"3\" name=\"Plan.qlf\" systemName=\"Plan 2.qlf\"/>" },
        { "nested folders in catalogue order",
            "<XML><Folder key=\"1\" title=\"Local\" isRoot=\"YES\"><File key=\"2\" title=\"Zed\" file=\"Zed.qlf\"/>"
            "<Folder key=\"5\" title=\"Kitchen\"><Folder key=\"6\" title=\"Walls\"><File key=\"1\" title=\"North\" "
            "file=\"North.QUILLON\"/></Folder><File key=\"1\" title=\"Floor &amp; &quot;tiles&quot;\" "
            "file=\"Floor.qlf\"/></Folder><File key=\"1\" title=\"Alpha\" file=\"Alpha.qlf\"/></Folder>"
            "<Folder key=\"2\" title=\"Shared\" isRoot=\"YES\"><File key=\"9\" title=\"Cloud\" file=\"Cloud.qlf\"/>"
            "</Folder></XML>",
            "<File key=\"2\" name=\"Zed.qlf\" systemName=\"Zed.qlf\"/><Folder key=\"5\" name=\"Kitchen\" "
            "systemName=\"Kitchen\"><Folder key=\"6\" name=\"Walls\" systemName=\"Walls\"><File key=\"1\" "
            "name=\"North.QUILLON\" systemName=\"North.QUILLON\"/></Folder><File key=\"1\" name=\"Floor &amp; "
            "&quot;tiles&quot;.qlf\" systemName=\"Floor.qlf\"/></Folder><File key=\"1\" name=\"Alpha.qlf\" "
            "systemName=\"Alpha.qlf\"/>" },
        { "an empty Local root", "<XML><Folder key=\"1\" title=\"Local\" isRoot=\"YES\"/></XML>", "" },
        { "no Local root (the cloud container's copy)",
            "<XML><Folder key=\"2\" title=\"Shared\" isRoot=\"YES\"><File key=\"1\" title=\"A\" file=\"A.qlf\"/>"
            "</Folder><File key=\"4\" title=\"Loose\" file=\"Loose.qlf\"/></XML>",
            "" },
    };
    test::TempHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = fileServerXmlText(catalogue(c.catalogue));
        // Whole strings are compared, so attribute order, escaping and the absence of white space
        // between elements all count.
        const std::string expected = "<XML>" + volumeOpening()
            + (c.volumeContent.empty() ? "/>" : ">" + c.volumeContent + "</Volume>") + "</XML>";
        EXPECT_EQ(map, expected);
        const auto file = home.path() / "map.xml";
        // Each round overwrites the same map.xml; stopping on a failed write keeps xmllint from
        // judging the previous case's map.
        ASSERT_TRUE(test::writeFile(file, map));
        // Equality alone would pass if the expected text were itself malformed, hence the
        // independent parser.
        EXPECT_TRUE(xmllintAccepts(file));
    }
}

// An empty volume still has a node: "/" answers the Volume element with no children, which differs
// from the null that means nothing was found.
TEST(VolumeMap, ListingTheRootOfAnEmptyVolumeFindsNothing)
{
    test::TempHome home;
    // The key 1 asked for below is the one the builder gives the volume, so this also shows that
    // builder and reader agree on it.
    const FileServerXML map(
        fileServerXmlText(catalogue("<XML><Folder key=\"1\" title=\"Local\" isRoot=\"YES\"/></XML>")));
    const xmlNode* root = map.getItemAtPath("/", 1);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(isMapElement(root, "Volume"));
    EXPECT_TRUE(mapChildren(root).empty());
}

TEST(VolumeMap, FindsItemsByDisplayPath)
{
    // Names and systemNames differ here so that a lookup by the wrong attribute shows. The bytes
    // C3 A9 are the composed é in UTF-8.
    const FileServerXML map("<XML><Volume key=\"7\"><Folder key=\"5\" name=\"A\" systemName=\"A 2\">"
                            "<File key=\"1\" name=\"x.qlf\" systemName=\"x 3.qlf\"/></Folder>"
                            "<File key=\"2\" name=\"Same\" systemName=\"s1\"/><Folder key=\"8\" name=\"Same\" "
                            "systemName=\"s2\"/><File key=\"3\" name=\"Caf\xC3\xA9.qlf\" systemName=\"c\"/>"
                            "<Folder key=\"9\" name=\"Empty\" systemName=\"Empty\"/></Volume>"
                            "<Other key=\"8\"/></XML>");
    struct Case {
        const char* path;
        std::int64_t volumeKey;
        const char* systemName; // nullptr: nothing found; "" the Volume
    };
    // Empty path parts are dropped, so "//A//x.qlf" is walked as "A", then "x.qlf", and both "/"
    // and "" stay at the Volume. Key 8 also belongs to a Folder and key 1 to a File, yet neither
    // may be taken for a volume.
    const Case cases[] = {
        { "/", 7, "" },
        { "", 7, "" },
        { "/A/x.qlf", 7, "x 3.qlf" },
        { "A/x.qlf", 7, "x 3.qlf" },
        { "/A/x.qlf/", 7, "x 3.qlf" },
        { "//A//x.qlf", 7, "x 3.qlf" },
        { "/A", 7, "A 2" },
        { "/A/missing.qlf", 7, nullptr },
        { "/B/x.qlf", 7, nullptr },
        { "/a/x.qlf", 7, nullptr }, // names are case-sensitive
        { "/Same", 7, "s1" }, // the first of two equal names
        { "/Cafe\xCC\x81.qlf", 7, "c" }, // decomposed finds composed
        { "/Empty/anything", 7, nullptr },
        { "/A/x.qlf/deeper", 7, nullptr },
        { "/A", 8, nullptr }, // "Other" is no Volume
        { "/", 1, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const xmlNode* item = map.getItemAtPath(c.path, c.volumeKey);
        if (!c.systemName) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        // The Volume in this map has no systemName to compare, so it is recognised by its element
        // name.
        if (*c.systemName)
            EXPECT_EQ(mapAttribute(item, "systemName"), c.systemName);
        else
            EXPECT_TRUE(isMapElement(item, "Volume"));
    }
}

// The second text breaks off after a complete Volume tag with key 1. A reader that kept the part
// parsed before the error would find that volume, so the null answers show that a broken map is
// dropped whole.
TEST(VolumeMap, UnreadableTextFindsNothing)
{
    for (const char* text : { "", "<XML><Volume key=\"1\">", "not xml" }) {
        SCOPED_TRACE(text);
        const FileServerXML map(text);
        EXPECT_EQ(map.getVolumeByKey(1), nullptr);
        EXPECT_EQ(map.getItemAtPath("/", 1), nullptr);
    }
}

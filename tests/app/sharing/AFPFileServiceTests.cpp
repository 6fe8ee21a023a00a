/*
 * Drives the AFP file service over TCP and checks both ends of a change: the bytes and error codes
 * in the replies, and what is left on disk, in extended attributes and in the calls the delegate
 * recorded. A fixture sets up the catalogue text and the matching files, then hands out logged-in
 * sessions. Many tests build payloads by hand rather than through the session's methods, to send
 * values those would not produce, and run them from tables of named cases. The cases of a table
 * share one session and volume, so an earlier one can affect a later one.
 */
#include "app/sharing/FileServer.h"
#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPVolume.h"
#include "app/sharing/afp/AFPWire.h"
#include "app/sharing/afp/MRFSServer.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/net/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using test::AFPClientSession;
using test::be16;
using test::be32;
using test::joined;
using test::kParamErr;

// The stream is a temporary and closes at the end of the statement, so the content is on disk when
// this returns.
void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name is what AFP clients see and systemName is the file on disk, such as Doc.qlf and
// doc.qlf. The values go into the XML unescaped, so they must hold no quotes or ampersands.
std::string fileElement(int key, const std::string& name, const std::string& systemName)
{
    return "<File key=\"" + std::to_string(key) + "\" name=\"" + name + "\" systemName=\"" + systemName + "\"/>";
}

Bytes text(const std::string& value)
{
    return Bytes(value.begin(), value.end());
}

// A sharing controller over a volume holding `content` (also made on disk by the caller), whose
// recording delegate does the screen's disk work, and a client logged in with the volume open.
struct FileServiceFixture {
    // The catalogue text comes first and the disk callback second, because the callback needs the
    // volume folder that the sharing fixture provides. Without a callback the disk is left as it
    // is.
    explicit FileServiceFixture(
        const std::string& content, const std::function<void(const std::filesystem::path&)>& disk = {})
        : sharing(content)
    {
        if (disk)
            disk(sharing.volume);
        // Done before a test can connect, as the clients come from this address.
        sharing.server->allowConnectionToIp("127.0.0.1");
    }
    std::uint16_t port() { return sharing.server->afpServer()->listener().port(); }
    // Each call makes a connection and login of its own, so a test may hold several sessions on
    // the same volume. The name must match the fixture's volume, or the session's constructor
    // throws.
    std::unique_ptr<AFPClientSession> connect() { return std::make_unique<AFPClientSession>(port(), "Quillon"); }
    // Keeps the order in which the calls were recorded; an empty result means no such call was
    // made.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& call : sharing.delegate->calls()) {
            if (call.starts_with(prefix))
                found.push_back(call);
        }
        return found;
    }

    test::SharingFixture sharing;
};

} // namespace

// Compares whole replies byte for byte, then runs a table of requests that mostly must be refused.
TEST(AFPFileService, LaysOutVolumeFileAndFolderParameters)
{
    FileServiceFixture fixture(fileElement(5, "Doc.qlf", "doc.qlf"),
        [](const std::filesystem::path& volume) { writeFile(volume / "doc.qlf", "0123456789"); });
    auto session = fixture.connect();

    const auto all = session->request(joined({ { 17, 0 }, be16(session->volumeID), be16(0x0FFF) }));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->errorCode, 0);
    // Two bytes of bitmap, 48 of fixed fields, then the name as a length byte and 7 letters: 58 in
    // all.
    ASSERT_EQ(all->payload.size(), 2u + 48 + 1 + 7);
    // Offsets in a reply count from after the bitmap, so 48 here means payload byte 50, where the
    // name is compared below.
    EXPECT_EQ(AFPClientSession::big(all->payload, 2 + 26, 2), 48u) << "name offset";
    EXPECT_EQ(AFPClientSession::big(all->payload, 2, 2), 0x0660u) << "attributes";
    EXPECT_EQ(AFPClientSession::big(all->payload, 2 + 12, 4), 0x80000000u) << "backup date";
    EXPECT_EQ(Bytes(all->payload.begin() + 50, all->payload.end()), joined({ { 7 }, text("Quillon") }));

    // A non-ASCII volume name goes out decomposed.
    auto volume = fixture.sharing.server->afpServer()->server().volumeForName("Quillon");
    ASSERT_TRUE(fixture.sharing.server->afpServer()->server().renameVolume(*volume, decomposedText("Équipe")));
    // The client asks with the composed name, where the first letter takes 2 bytes and the name 7.
    // The reply has the letter E and a combining accent of 2 bytes, so 8. The name offset is 2
    // because the offset field itself is all that precedes the name.
    const auto named = session->request(joined({ { 24, 0 }, be16(0x0100), { 7 }, text("\xC3\x89quipe") }));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->payload, joined({ be16(0x0100), be16(2), { 8 }, text("E\xCC\x81quipe") }));
    // The old name must be back, as the root is expected to be called Quillon below.
    ASSERT_TRUE(fixture.sharing.server->afpServer()->server().renameVolume(*volume, "Quillon"));

    // The server sends a hint of its own, different from the one pathname() puts in requests.
    const Bytes hint = be32(0x08000106);
    const auto file = session->getFileDirParms(2, "Doc.qlf", 0x2101, 0);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->errorCode, 0);
    // After the two bitmaps and the file flag come attributes (2 bytes), node ID (4), name offset
    // (2) and four zeros, so the name block starts at 12. The block is 4 + 2 + 7 = 13 bytes, which
    // would end at 25, hence the closing zero that makes the length even.
    EXPECT_EQ(file->payload,
        joined({ be16(0x2101), be16(0), { 0, 0 }, be16(2), be32(17), be16(12), be32(0), hint, be16(7), text("Doc.qlf"),
            { 0 } }));

    const auto root = session->getFileDirParms(2, "", 0, 0x2000);
    ASSERT_TRUE(root);
    // The flag byte 0x80 marks a folder. With no attributes or ID asked for, the name block starts
    // at 2 + 4 = 6.
    EXPECT_EQ(root->payload,
        joined({ be16(0), be16(0x2000), { 0x80, 0 }, be16(6), be32(0), hint, be16(7), text("Quillon"), { 0 } }));

    struct Case {
        const char* name;
        Bytes payload;
        std::int32_t result;
    };
    // The volume holds a single document, which makes start index 9 lie past the last child, and
    // 12 bytes are too few for even one entry. The backup date is accepted alone but refused
    // together with another bit.
    const Case cases[] = {
        { "long name bit",
            joined({ { 34, 0 }, be16(session->volumeID), be32(2), be16(0x0040), be16(0), { 3 }, be32(0), be16(0) }),
            -5004 },
        { "volume bitmap 0x1000", joined({ { 17, 0 }, be16(session->volumeID), be16(0x1000) }), -5004 },
        { "backup date and more", joined({ { 32, 0 }, be16(session->volumeID), be16(0x0018), be32(0) }), -5004 },
        { "backup date", joined({ { 32, 0 }, be16(session->volumeID), be16(0x0010), be32(5) }), 0 },
        { "unknown volume name", joined({ { 24, 0 }, be16(0x0100), { 4 }, text("Nope") }), -5018 },
        { "start index 0",
            joined({ { 68, 0 }, be16(session->volumeID), be32(2), be16(0x0100), be16(0), be16(5), be32(0), be32(1000),
                { 3 }, be32(0), be16(0) }),
            kParamErr },
        { "start past the last child",
            joined({ { 68, 0 }, be16(session->volumeID), be32(2), be16(0x0100), be16(0), be16(5), be32(9), be32(1000),
                { 3 }, be32(0), be16(0) }),
            -5018 },
        { "reply size below one entry",
            joined({ { 68, 0 }, be16(session->volumeID), be32(2), be16(0x0100), be16(0), be16(5), be32(1), be32(12),
                { 3 }, be32(0), be16(0) }),
            kParamErr },
        { "rename to the same name",
            joined({ { 28, 0 }, be16(session->volumeID), be32(2), AFPClientSession::pathname("Doc.qlf"),
                AFPClientSession::pathname("Doc.qlf") }),
            -5028 },
        { "move into its own folder",
            joined({ { 23, 0 }, be16(session->volumeID), be32(2), be32(2), AFPClientSession::pathname("Doc.qlf"),
                AFPClientSession::pathname(""), AFPClientSession::pathname("") }),
            -5005 },
        { "delete the root", joined({ { 8, 0 }, be16(session->volumeID), be32(2), AFPClientSession::pathname("") }),
            -5000 },
    };
    for (const auto& c : cases) {
        // Names the failing case, which the error codes alone would not tell apart.
        SCOPED_TRACE(c.name);
        const auto reply = session->request(c.payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->errorCode, c.result);
    }
    // The case that set the backup date to 5 was answered with 0, yet the date still reads as
    // unset: the server accepts the request without keeping the value.
    const auto after = session->request(joined({ { 17, 0 }, be16(session->volumeID), be16(0x0010) }));
    EXPECT_EQ(after->payload, joined({ be16(0x0010), be32(0x80000000) }));
}

// Walks a folder of 300 documents in replies of at most 400 bytes and checks that the pages
// together show them all.
TEST(AFPFileService, BrowsesPageByPage)
{
    std::string content;
    for (int i = 0; i < 300; ++i)
        content += fileElement(1000 + i, "Doc " + std::to_string(i) + ".qlf", "doc-" + std::to_string(i) + ".qlf");
    FileServiceFixture fixture(content, [](const std::filesystem::path& volume) {
        for (int i = 0; i < 300; ++i)
            writeFile(volume / ("doc-" + std::to_string(i) + ".qlf"), "x");
    });
    auto session = fixture.connect();
    std::set<std::string> seen;
    std::uint32_t start = 1;
    int pages = 0;
    for (;;) {
        // An entry for "Doc 299.qlf" takes at least 4 + 10 + 6 + 11 = 31 bytes, so about a dozen
        // fit in a page and some 25 pages are needed, well over the 10 asked for below.
        const auto page = session->enumerate(2, "", start, 400);
        ASSERT_TRUE(page);
        // Starting past the last child is how the end shows itself; it is the normal way out of
        // the loop.
        if (page->errorCode == -5018)
            break;
        ASSERT_EQ(page->errorCode, 0);
        ASSERT_LE(page->payload.size(), 400u);
        // The count follows the two bitmaps, and the first entry comes right after it at offset 6.
        const auto count = AFPClientSession::big(page->payload, 4, 2);
        std::size_t at = 6;
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto length = AFPClientSession::big(page->payload, at, 2);
            // An entry opens with its two-byte length, which counts the whole entry, and two more
            // bytes. The name offset inside it counts from the block after these four.
            const std::size_t block = at + 4;
            // The 4 added steps over the hint to the name's length.
            const auto nameAt = block + AFPClientSession::big(page->payload, block + 4, 2) + 4;
            const auto nameLength = AFPClientSession::big(page->payload, nameAt, 2);
            seen.emplace(page->payload.begin() + static_cast<std::ptrdiff_t>(nameAt + 2),
                page->payload.begin() + static_cast<std::ptrdiff_t>(nameAt + 2 + nameLength));
            // The numbers below 17 are not given to items in a listing.
            EXPECT_GE(AFPClientSession::big(page->payload, block, 4), 17u);
            at += length;
        }
        // The index counts from 1, so after 12 entries from index 1 the next page starts at 13.
        start += static_cast<std::uint32_t>(count);
        ++pages;
    }
    // The set drops repeated names, so 300 proves that no document was left out between two pages.
    EXPECT_EQ(seen.size(), 300u);
    EXPECT_GT(pages, 10);
    EXPECT_TRUE(seen.contains("Doc 299.qlf"));
}

// Follows a document from creation through appending, reading back, shortening, renaming and
// moving to removal, checking the disk and the delegate's calls on the way.
TEST(AFPFileService, CopiesDocumentsBothWaysAndKeepsTheCatalogueInStep)
{
    FileServiceFixture fixture("");
    auto session = fixture.connect();

    const auto folder = session->createDir(2, "Plans");
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->errorCode, 0);
    // This reply has no bitmap, so the new folder's ID is at the very start.
    const auto folderID = static_cast<std::uint32_t>(AFPClientSession::big(folder->payload, 0, 4));
    EXPECT_GE(folderID, 17u);
    ASSERT_EQ(session->createFile(folderID, "Plan.qlf")->errorCode, 0);
    const auto fork = session->openFork(folderID, "Plan.qlf", false, 3);
    ASSERT_TRUE(fork);
    ASSERT_EQ(fork->errorCode, 0);
    const auto forkID = static_cast<std::uint16_t>(AFPClientSession::big(fork->payload, 2, 2));

    // Three pieces of 1 MiB, the last two appended.
    Bytes document(3 << 20);
    // The first term alone repeats every 256 bytes. The second one makes neighbouring 4096-byte
    // blocks differ: byte 0 is 0, byte 4096 is 1.
    for (std::size_t i = 0; i < document.size(); ++i)
        document[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    for (int piece = 0; piece < 3; ++piece) {
        SCOPED_TRACE(piece);
        const Bytes data(document.begin() + (piece << 20), document.begin() + ((piece + 1) << 20));
        // The first piece goes to offset 0 from the start, the others to offset 0 from the end, so
        // the server has to find the end itself.
        const auto written = session->writeExt(forkID, 0, data, piece > 0);
        ASSERT_TRUE(written);
        ASSERT_EQ(written->errorCode, 0);
        // The reply gives the position after the last byte written: 1048576, 2097152 and 3145728.
        EXPECT_EQ(AFPClientSession::big(written->payload, 0, 8), static_cast<std::uint64_t>(piece + 1) << 20);
    }
    Bytes back;
    for (std::uint64_t offset = 0;; offset += 1 << 20) {
        const auto read = session->readExt(forkID, offset, 1 << 20);
        ASSERT_TRUE(read);
        // Added before the error is looked at, because the reply that reports the end of the fork
        // may still carry the last bytes.
        back.insert(back.end(), read->payload.begin(), read->payload.end());
        if (read->errorCode == -5009)
            break;
        ASSERT_EQ(read->errorCode, 0);
    }
    EXPECT_TRUE(back == document);
    // The 64-bit length is sent as two halves, 0 and 1000.
    const auto shortened = session->request(joined({ { 31, 0 }, be16(forkID), be16(0x0800), be32(0), be32(1000) }));
    ASSERT_EQ(shortened->errorCode, 0);
    const auto parms = session->request(joined({ { 14, 0 }, be16(forkID), be16(0x0800) }));
    EXPECT_EQ(AFPClientSession::big(parms->payload, 2, 8), 1000u);
    ASSERT_EQ(session->closeFork(forkID)->errorCode, 0);
    // Compared after the fork is closed, and against the first 1000 bytes, the length set above.
    EXPECT_EQ(readFile(fixture.sharing.volume / "Plans" / "Plan.qlf"),
        std::string(document.begin(), document.begin() + 1000));

    // The catalogue heard of the document once it was complete, after its writes.
    const auto calls = fixture.sharing.delegate->calls();
    const auto created = std::find(calls.begin(), calls.end(), "createFileStart Plan.qlf 100");
    const auto writing = std::find(calls.begin(), calls.end(), "writing /Plans/Plan.qlf");
    const auto complete = std::find_if(
        calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("createFileComplete"); });
    // One assert covers all three lookups: a missing earlier call would be the end iterator, which
    // fails the comparisons below.
    ASSERT_NE(complete, calls.end());
    EXPECT_LT(created, writing);
    EXPECT_LT(writing, complete);
    // One completion for the whole document, not one for each of the three writes.
    EXPECT_EQ(fixture.callsStartingWith("createFileComplete").size(), 1u);

    // A folder that still holds something cannot be removed. The same request succeeds below, once
    // the document has been moved out.
    EXPECT_EQ(session->remove(2, "Plans")->errorCode, -5007);
    EXPECT_EQ(session->rename(folderID, "Plan.qlf", "Plan 2.qlf")->errorCode, 0);
    // The empty path means folder 2 itself, the root, and the empty name keeps "Plan 2.qlf".
    EXPECT_EQ(session->moveAndRename(folderID, "Plan 2.qlf", 2, "", "")->errorCode, 0);
    EXPECT_TRUE(std::filesystem::exists(fixture.sharing.volume / "Plan 2.qlf"));
    EXPECT_EQ(session->remove(2, "Plans")->errorCode, 0);
    EXPECT_FALSE(std::filesystem::exists(fixture.sharing.volume / "Plans"));
    EXPECT_EQ(session->remove(2, "Plan 2.qlf")->errorCode, 0);
    EXPECT_FALSE(std::filesystem::exists(fixture.sharing.volume / "Plan 2.qlf"));
}

// Writes a resource fork, Finder information and a named attribute through AFP; the first two are
// also read with getfattr, which does not go through the server.
TEST(AFPFileService, KeepsForksAndMetadataInExtendedAttributes)
{
    FileServiceFixture fixture(fileElement(5, "Doc.qlf", "doc.qlf"),
        [](const std::filesystem::path& volume) { writeFile(volume / "doc.qlf", "data"); });
    auto session = fixture.connect();
    const auto fork = session->openFork(2, "Doc.qlf", true, 3);
    ASSERT_TRUE(fork);
    ASSERT_EQ(fork->errorCode, 0);
    const auto forkID = static_cast<std::uint16_t>(AFPClientSession::big(fork->payload, 2, 2));
    // Opening the resource fork does not create it, so a read fails until something has been
    // written.
    EXPECT_EQ(session->readExt(forkID, 0, 10)->errorCode, -5014) << "no resource fork yet";
    ASSERT_EQ(session->writeExt(forkID, 0, text("resource"))->errorCode, 0);
    // The fork grows from the 8 bytes of "resource" to 10, and the new bytes must read as zero.
    // Here bit 0x0400 goes with a 32-bit length.
    const auto grown = session->request(joined({ { 31, 0 }, be16(forkID), be16(0x0400), be32(10) }));
    EXPECT_EQ(grown->errorCode, 0);
    const auto read = session->readExt(forkID, 0, 100);
    // More was asked for than is there: the 10 bytes come together with the end-of-fork code.
    EXPECT_EQ(read->errorCode, -5009);
    EXPECT_EQ(read->payload, joined({ text("resource"), { 0, 0 } }));
    // The data fork's length cannot be asked for through a fork opened as the resource fork.
    EXPECT_EQ(session->request(joined({ { 14, 0 }, be16(forkID), be16(0x0200) }))->errorCode, kParamErr);
    ASSERT_EQ(session->closeFork(forkID)->errorCode, 0);

    Bytes finderInfo = text("TEXTqlfn");
    // Finder information has a fixed size of 32 bytes; the 8 of type and creator are followed by
    // zeros.
    finderInfo.resize(32, 0);
    // Up to the Finder information the request is 2 + 2 + 4 + 2 + 14 = 24 bytes, so no pad is
    // needed here.
    const auto set = session->request(joined({ { 30, 0 }, be16(session->volumeID), be32(2), be16(0x0020),
        AFPClientSession::pathname("Doc.qlf"), finderInfo }));
    ASSERT_EQ(set->errorCode, 0);
    const auto info = session->getFileDirParms(2, "Doc.qlf", 0x0020, 0);
    EXPECT_EQ(Bytes(info->payload.begin() + 6, info->payload.end()), finderInfo);

    test::ChildProcess getfattr("getfattr -d -e hex '" + (fixture.sharing.volume / "doc.qlf").string() + "' 2>&1");
    const std::string attributes = getfattr.readAll();
    // The hex spells "resource" followed by the two zero bytes the fork grew by.
    EXPECT_NE(attributes.find("user.com.apple.ResourceFork=0x7265736f75726365"
                              "0000"),
        std::string::npos)
        << attributes;
    EXPECT_NE(attributes.find("user.com.apple.FinderInfo=0x54455854716c666e"), std::string::npos) << attributes;

    ASSERT_EQ(session->setExtAttr("Doc.qlf", "note", text("hello"))->errorCode, 0);
    const auto listed = session->listExtAttrs("Doc.qlf", 1000);
    // The names start after a two-byte bitmap and a four-byte length.
    const std::string names(listed->payload.begin() + 6, listed->payload.end());
    // The length is given so that the string keeps its closing NUL; with it, a longer name that
    // merely starts with "note" does not match.
    EXPECT_NE(names.find(std::string("note\0", 5)), std::string::npos);
    // A maximum size of 0 asks just how large the list is, and that must agree with the list
    // fetched above.
    EXPECT_EQ(AFPClientSession::big(session->listExtAttrs("Doc.qlf", 0)->payload, 2, 4), names.size());
    const auto value = session->getExtAttr("Doc.qlf", "note", 100);
    EXPECT_EQ(value->payload, joined({ be16(0), be32(5), text("hello") }));
    ASSERT_EQ(session->removeExtAttr("Doc.qlf", "note")->errorCode, 0);
    EXPECT_EQ(session->getExtAttr("Doc.qlf", "note", 100)->errorCode, -5014);
}

// Requests that would leave the volume, follow a link out of it or overwrite a document must be
// refused; afterwards the files inside and outside are compared with what they held before.
TEST(AFPFileService, RefusesHostileRequestsWithoutTouchingAnythingOutside)
{
    // Declared before the fixture because the disk callback fills it in, and it is needed again at
    // the end.
    std::filesystem::path outside;
    FileServiceFixture fixture(fileElement(5, "Doc A.qlf", "a.qlf") + fileElement(6, "Doc B.qlf", "b.qlf")
            + fileElement(7, "Link.qlf", "link.qlf"),
        [&](const std::filesystem::path& volume) {
            writeFile(volume / "a.qlf", "alpha");
            writeFile(volume / "b.qlf", "beta");
            outside = volume.parent_path() / "outside.txt";
            writeFile(outside, "secret");
            // The link stands in the catalogue like a document but leads to a file above the
            // volume.
            std::filesystem::create_symlink(outside, volume / "link.qlf");
        });
    // Tells the delegate where the document with key 6, Doc B, lies on disk; the link request
    // below ends with that file gone.
    fixture.sharing.delegate->filePaths[{ 0, 6 }] = "/b.qlf";
    auto session = fixture.connect();
    // This type and creator in the Finder information are what turns the request into one for a
    // symbolic link.
    Bytes slnk = text("slnkrhap");
    slnk.resize(32, 0);
    struct Case {
        const char* name;
        Bytes payload;
        std::int32_t result;
    };
    const std::uint16_t volume = session->volumeID;
    // Built by hand: three NULs and three letters are the 6 bytes announced. Extra NULs in a row
    // climb to the parent folder.
    const Bytes above = joined({ { 3 }, be32(0x08000103), be16(6), { 0, 0, 0, 'e', 't', 'c' } });
    // The write cases name fork 1, which is opened just after the table. The append adds to the
    // largest signed 64-bit offset, 0x7FFFFFFFFFFFFFFF, and the other announces 100 bytes but
    // brings 2.
    const Case cases[] = {
        { ".. above the root", joined({ { 34, 0 }, be16(volume), be32(2), be16(0x0100), be16(0x0100), above }), -5018 },
        { "planted link opened",
            joined({ { 26, 0 }, be16(volume), be32(2), be16(0), be16(3), AFPClientSession::pathname("Link.qlf") }),
            -5025 },
        { "link request",
            joined({ { 30, 0 }, be16(volume), be32(2), be16(0x0020), AFPClientSession::pathname("Doc B.qlf"), slnk }),
            -5024 },
        { "soft create over a document",
            joined({ { 7, 0 }, be16(volume), be32(2), AFPClientSession::pathname("Doc A.qlf") }), -5017 },
        { "move onto an existing name",
            joined({ { 23, 0 }, be16(volume), be32(2), be32(2), AFPClientSession::pathname("Doc A.qlf"),
                AFPClientSession::pathname(""), AFPClientSession::pathname("Link.qlf") }),
            -5017 },
        { "rename onto an existing name",
            joined({ { 28, 0 }, be16(volume), be32(2), AFPClientSession::pathname("Doc A.qlf"),
                AFPClientSession::pathname("Link.qlf") }),
            -5017 },
        { "rename climbing out",
            joined({ { 28, 0 }, be16(volume), be32(2), AFPClientSession::pathname("Doc A.qlf"), { 3 }, be32(0x08000103),
                be16(9), { 0, 0, 'o', 'u', 't', 's', 'i', 'd', 'e' } }),
            -5000 },
        { "append past the largest offset",
            joined({ { 61, 0x80 }, be16(1), be32(0x7FFFFFFF), be32(0xFFFFFFFF), be32(0), be32(1), { 1 } }), kParamErr },
        { "write count past the data", joined({ { 61, 0 }, be16(1), be32(0), be32(0), be32(0), be32(100), { 1, 2 } }),
            kParamErr },
        { "list attributes with the top bit",
            joined({ { 72, 0 }, be16(volume), be32(2), be16(0), be16(0), be32(0), be32(0x80000000),
                AFPClientSession::pathname("") }),
            kParamErr },
    };
    // A fork to write to, for the write case.
    const auto fork = session->openFork(2, "Doc A.qlf", false, 3);
    ASSERT_EQ(fork->errorCode, 0);
    // The table has this number written into its payloads, so another ID would make the write
    // cases test something else.
    ASSERT_EQ(AFPClientSession::big(fork->payload, 2, 2), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = session->request(c.payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->errorCode, c.result);
    }
    // Asks for 1 TiB and must get the 5 bytes there are, which also shows that the refused writes
    // changed nothing.
    const auto huge = session->readExt(1, 0, 1ull << 40);
    EXPECT_EQ(huge->errorCode, -5009);
    EXPECT_EQ(huge->payload, text("alpha"));
    const auto link = session->getFileDirParms(2, "Link.qlf", 0x0200, 0);
    EXPECT_EQ(AFPClientSession::big(link->payload, 6, 4), 0u) << "a link shows as an empty document";

    EXPECT_EQ(readFile(outside), "secret");
    EXPECT_EQ(readFile(fixture.sharing.volume / "a.qlf"), "alpha");
    EXPECT_FALSE(std::filesystem::exists(fixture.sharing.volume / "b.qlf")) << "the link request took the file";
    // The refused moves and renames must not have reached the delegate.
    EXPECT_TRUE(fixture.callsStartingWith("moveFile").empty());

    // A hard create replaces the document at the first change through a fork the session opens to
    // write it, which reads it as empty meanwhile; the catalogue keeps its one entry.
    EXPECT_EQ(session->createFile(2, "Doc A.qlf", true)->errorCode, 0);
    // The hard create alone leaves the old content on disk.
    EXPECT_EQ(readFile(fixture.sharing.volume / "a.qlf"), "alpha");
    const auto replacing = session->openFork(2, "Doc A.qlf", false, 3);
    ASSERT_EQ(replacing->errorCode, 0);
    const auto replacingID = static_cast<std::uint16_t>(AFPClientSession::big(replacing->payload, 2, 2));
    // Through the new fork the document already reads as empty, while the file still held its text
    // a moment ago.
    EXPECT_EQ(session->readExt(replacingID, 0, 5)->payload, Bytes {});
    EXPECT_EQ(session->closeFork(replacingID)->errorCode, 0);
    // Closing the fork is enough to complete the replacement, even though nothing was written.
    EXPECT_EQ(readFile(fixture.sharing.volume / "a.qlf"), "");
    EXPECT_TRUE(fixture.callsStartingWith("createFileStart").empty());
}

// Removes documents behind the server's back and checks when clients find out: by path once the
// kept status has expired, and in a folder listing.
TEST(AFPFileService, DropsNodesOfDocumentsRemovedOnTheDevice)
{
    // Declared first so that it outlives the fixture and its server.
    test::ManualClockScope time;
    FileServiceFixture fixture(fileElement(5, "Doc A.qlf", "a.qlf") + fileElement(6, "Doc B.qlf", "b.qlf"),
        [](const std::filesystem::path& volume) {
            writeFile(volume / "a.qlf", "alpha");
            writeFile(volume / "b.qlf", "beta");
        });
    auto session = fixture.connect();
    // The listing gives the documents their node IDs, and the first of them gets 17.
    ASSERT_EQ(session->enumerate(2, "", 1, 1000)->errorCode, 0);
    const std::uint32_t id = session->nodeID("Doc A.qlf");
    EXPECT_EQ(id, 17u);

    std::filesystem::remove(fixture.sharing.volume / "a.qlf");
    // The catalogue must lose the entry as well as the disk, as it would after a removal on the
    // device.
    fixture.sharing.server->setXmlString(fixture.sharing.mapText(fileElement(6, "Doc B.qlf", "b.qlf")));
    // No time has passed on the manual clock, so the old answer still stands. Had the lookup
    // failed, nodeID would give 0.
    EXPECT_EQ(session->nodeID("Doc A.qlf"), id) << "the status is kept for 2 s";
    // Moves the clock to the end of the 2 seconds, after which the lookup has to go to the disk
    // again.
    time.clock().advance(2);
    EXPECT_EQ(session->getFileDirParms(2, "Doc A.qlf", 0x0100, 0)->errorCode, -5018);

    // Folder listings notice it too: the next first page sends the attention.
    fixture.sharing.server->setXmlString(fixture.sharing.mapText(""));
    std::filesystem::remove(fixture.sharing.volume / "b.qlf");
    // Forgets what the server sent earlier, so the count below covers this listing alone.
    session->client.serverRequests.clear();
    // With both documents gone the folder is empty, and even index 1 lies past the last child.
    EXPECT_EQ(session->enumerate(2, "", 1, 1000)->errorCode, -5018);
    const auto attentions = std::count_if(session->client.serverRequests.begin(), session->client.serverRequests.end(),
        [](const test::DSIFrameSeen& frame) {
            return frame.command == 8 && frame.payload == Bytes { 0x30, 0x05 };
        });
    EXPECT_EQ(attentions, 1);
}

// Sets dates and access rights through the requests for files and for folders, mixed with ones
// that must be refused, and then reads the results back.
TEST(AFPFileService, SetsDatesAndPrivilegesOfItems)
{
    FileServiceFixture fixture(
        fileElement(5, "Doc.qlf", "doc.qlf") + "<Folder key=\"9\" name=\"Plans\" systemName=\"plans\"/>",
        [](const std::filesystem::path& volume) {
            writeFile(volume / "doc.qlf", "data");
            std::filesystem::create_directory(volume / "plans");
        });
    auto session = fixture.connect();
    const std::uint16_t volume = session->volumeID;
    const std::uint32_t date = 700000000; // AFP date: 2022
    // The owner and group set below are the test's own, so the change needs no special rights.
    const auto me = be32(static_cast<std::uint32_t>(getuid()));
    const auto group = be32(static_cast<std::uint32_t>(getgid()));
    struct Case {
        const char* name;
        Bytes payload;
        std::int32_t result;
    };
    const auto doc = AFPClientSession::pathname("Doc.qlf");
    const auto plans = AFPClientSession::pathname("Plans");
    // Both names have an odd length, so the paths end on an even offset (24 and 22 bytes) and the
    // values follow without a pad. A request for files refuses a folder and the other way round.
    const Case cases[] = {
        { "file date", joined({ { 30, 0 }, be16(volume), be32(2), be16(0x0008), doc, be32(date) }), 0 },
        { "file privileges",
            joined({ { 30, 0 }, be16(volume), be32(2), be16(0x8000), doc, me, group, be32(0640), be32(0) }), 0 },
        { "file node id", joined({ { 30, 0 }, be16(volume), be32(2), be16(0x0100), doc, be32(1) }), -5004 },
        { "file date cut short", joined({ { 30, 0 }, be16(volume), be32(2), be16(0x0008), doc, be16(1) }), kParamErr },
        { "folder as file", joined({ { 30, 0 }, be16(volume), be32(2), be16(0x0008), plans, be32(date) }), -5025 },
        { "folder rights", joined({ { 29, 0 }, be16(volume), be32(2), be16(0x1000), plans, be32(0x0307) }), 0 },
        { "file as folder", joined({ { 29, 0 }, be16(volume), be32(2), be16(0x1000), doc, be32(0x0307) }), -5025 },
        { "common bitmap with offspring count",
            joined({ { 35, 0 }, be16(volume), be32(2), be16(0x0200), doc, be16(1) }), -5004 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = session->request(c.payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->errorCode, c.result);
    }
    // Read after the whole table, so the refused cases must have left the date alone too.
    const auto dated = session->getFileDirParms(2, "Doc.qlf", 0x0008, 0);
    EXPECT_EQ(AFPClientSession::big(dated->payload, 6, 4), date);
    using std::filesystem::perms;
    // The mode 0640 from the table: read and write for the owner, read for the group.
    EXPECT_EQ(std::filesystem::status(fixture.sharing.volume / "doc.qlf").permissions(),
        perms::owner_read | perms::owner_write | perms::group_read);
    // From 0x0307: the last byte, 7, gives the owner everything, and the 3 before it gives the
    // group reading and searching. Others get nothing.
    EXPECT_EQ(std::filesystem::status(fixture.sharing.volume / "plans").permissions(),
        perms::owner_all | perms::group_read | perms::group_exec);
}

// Two sessions append to their own documents and list the shared folder without waiting for
// replies, so their requests overlap on the server.
TEST(AFPFileService, TwoClientsWorkOnTheSameFolderAtOnce)
{
    FileServiceFixture fixture("");
    auto first = fixture.connect();
    auto second = fixture.connect();
    std::vector<std::uint16_t> forks;
    for (auto* session : { first.get(), second.get() }) {
        const std::string name = session == first.get() ? "First.qlf" : "Second.qlf";
        ASSERT_EQ(session->createFile(2, name)->errorCode, 0);
        const auto fork = session->openFork(2, name, false, 3);
        ASSERT_EQ(fork->errorCode, 0);
        // A fork ID belongs to the session that opened it: forks[0] is for the first one, forks[1]
        // for the second.
        forks.push_back(static_cast<std::uint16_t>(AFPClientSession::big(fork->payload, 2, 2)));
    }
    const Bytes piece(64 << 10, 7);
    // Appends the piece: offset 0 from the end. The fields before the data take 2 + 2 + 8 + 8 = 20
    // bytes, the number passed to sendRequest below.
    const auto write = [&](std::uint16_t fork) {
        return joined({ { 61, 0x80 }, be16(fork), be32(0), be32(0), be32(0), be32(piece.size()), piece });
    };
    // Both sessions send this same payload, so they must have been given the same volume ID.
    const auto page = joined({ { 68, 0 }, be16(second->volumeID), be32(2), be16(0x2F3F), be16(0x3F3F), be16(50),
        be32(1), be32(4000), AFPClientSession::pathname("") });
    constexpr int kRounds = 20;
    // Both sessions' threads run at once: writes that change a document's status and listings
    // that read it, and the folder's children.
    for (int round = 0; round < kRounds; ++round) {
        // sendRequest does not collect the reply; the replies are read further down, after the
        // rounds are sent.
        first->client.sendRequest(6, write(forks[0]), 20);
        second->client.sendRequest(2, page);
        second->client.sendRequest(6, write(forks[1]), 20);
        first->client.sendRequest(2, page);
    }
    for (auto* session : { first.get(), second.get() }) {
        // Each session sent 20 writes and 20 listings, so 40 replies are due. The counter moves in
        // the body because frames the server sends on its own are passed over.
        for (int reply = 0; reply < 2 * kRounds;) {
            const auto frame = session->client.nextFrame();
            ASSERT_TRUE(frame);
            if (frame->flags != 1)
                continue; // the server's own requests
            EXPECT_EQ(frame->errorCode, 0);
            ++reply;
        }
    }
    // 20 pieces of 65536 bytes make 1310720. An append that was lost or landed on top of another
    // would leave the file shorter.
    EXPECT_EQ(std::filesystem::file_size(fixture.sharing.volume / "First.qlf"), kRounds * piece.size());
    EXPECT_EQ(std::filesystem::file_size(fixture.sharing.volume / "Second.qlf"), kRounds * piece.size());
}

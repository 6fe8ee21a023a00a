/*
 * Drives the SMB1 command handler with built requests and checks the bytes it answers, from
 * session setup through opens, reads and listings to the RPC pipes. A bench joins a sharing
 * fixture, one served volume and the handler; the session state passed with each message carries
 * what earlier ones set up, so the order of sends in a test matters. What goes through the bench
 * is recorded, so tshark can judge it independently of the expected bytes. Messages that should
 * get no answer, or several, go to the handler directly, as send() fails on a missing reply.
 */
#include "app/sharing/smb/SmbCommands.h"
#include "app/sharing/smb/SmbStatus.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/app/sharing/SmbFrames.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

namespace {

using test::Bytes;

// The SMB commands over the fixture's volume, with a capture of every exchange for tshark.
struct SmbBench {
    // volumeContent is an XML fragment of File and Folder elements. It only names them: a test
    // that needs an existing file or folder also creates it in sharing.volume.
    explicit SmbBench(const std::string& volumeContent, const std::string& volumeName = "Quillon")
        : sharing(volumeContent)
    {
        auto adapter = SmbFileSystem::create(volumeName, sharing.volume.string(), 1, *sharing.server);
        EXPECT_TRUE(adapter);
        volumes.push_back(std::move(*adapter));
    }

    // The request is recorded before it is handled, so the capture keeps the order of the wire.
    // Without a reply the test is marked failed and an empty frame comes back, which statusOf()
    // reads as 0xFFFFFFFF and replyWord() as 0, so callers using those helpers never index past
    // the end.
    Bytes send(const Bytes& message, SmbSessionState& state)
    {
        capture.request(message);
        auto reply = commands.handle(message, state);
        EXPECT_TRUE(reply.has_value());
        if (!reply)
            return {};
        capture.reply(*reply);
        return *reply;
    }
    Bytes send(const Bytes& message) { return send(message, state); }

    // Members are initialised in this order, and it matters: commands takes both the volumes and
    // the fixture's server, so those must exist first. The vector is still empty at that moment;
    // the constructor body adds the adapter afterwards.
    test::SharingFixture sharing;
    std::vector<std::unique_ptr<SmbFileSystem>> volumes;
    SmbCommands commands { volumes, *sharing.server };
    // Stands for one connection. A test that needs a second client passes another SmbSessionState
    // to send(), against the same server and volumes.
    SmbSessionState state;
    test::SmbCapture capture;
};

// The negotiate reply names a dialect by its position in the request, so the order counts: NT LM
// 0.12 sits at index 5, which is the 0500 after the word count 11 in the expected frame.
const std::vector<std::string> kWindowsDialects
    = { "PC NETWORK PROGRAM 1.0", "LANMAN1.0", "Windows for Workgroups 3.1a", "LM1.2X002", "LANMAN2.1", "NT LM 0.12" };

// The parameter words start at 33, after the 32-byte SMB header and the word count. The AndX block
// takes four bytes and the oplock level one, which puts the FID at 33 + 4 + 1 = 38.
std::uint16_t fidOf(const Bytes& createReply)
{
    return test::replyWord(createReply, 38);
}

} // namespace

TEST(SmbFrames, SessionRepliesAreTheProtocolsFrames)
{
    SmbBench bench("");
    const Bytes negotiate = bench.send(test::negotiateRequest(kWindowsDialects));
    // The whole frame is compared, time field included, so this holds only while the server
    // reports a fixed time. The leading 7F is the length behind the NetBIOS header: 32 + 1 + 34 +
    // 2 + 58 = 127, from 17 words (11 hex) and 58 data bytes (3A hex).
    EXPECT_EQ(negotiate,
        test::fromHex("0000007F FF534D42 72 00000000 88 43C8 0000 0000000000000000 0000 0000 FFFE 0000 0000"
                      "11 0500 03 3200 0100 04410000 00000100 79010000 FDF30080 00AF47F1DA20CF01 C4FF 00"
                      "3A00 7A65622D69706F64 0000000000000000"
                      "602806062B0601050502A01E301CA00E300C060A2B06010401823702020AA30A3008A0061B044E4F4E45"));
    const Bytes noDialect = bench.send(test::negotiateRequest({ "LANMAN1.0" }));
    // Offset 33 is the first parameter word, the dialect index; 0xFFFF is how SMB1 says that none
    // of the offered dialects will do.
    EXPECT_EQ(test::replyWord(noDialect, 33), 0xFFFF);

    // A logon takes two identical requests: the first is answered with status 0xC0000016, more
    // processing required, and an NTLM challenge, the second with success. The request carries no
    // security blob, so only the progress kept in the session state tells the two apart.
    const Bytes challenge = bench.send(test::sessionSetupRequest());
    // The size has to be right before the challenge is cut out by position below, or the iterators
    // would run past the end.
    ASSERT_EQ(challenge.size(), 248u);
    const std::string identity = "55006E0069007800 0000" // "Unix"
                                 "530061006D0062006100200033002E0035002E00310035000000" // "Samba 3.5.15"
                                 "57004F0052004B00470052004F00550050000000"; // "WORKGROUP"
    const std::string targetName = "5A00450042002D00490050004F004400"; // "ZEB-IPOD"
    // The challenge differs from run to run, so it is taken from the reply and spliced into the
    // expected bytes. It starts at byte 100: 4 of NetBIOS header, 43 of SMB header, word count,
    // four words and byte count, 29 of SPNEGO wrapping, then 24 of NTLM signature, message type,
    // target name fields and flags.
    const Bytes serverChallenge(challenge.begin() + 4 + 43 + 29 + 24, challenge.begin() + 4 + 43 + 29 + 32);
    Bytes expectedChallenge = test::fromHex("000000F4 FF534D42 73 160000C0 88 03C8 0000 0000000000000000 0000 0000 3412"
                                            "6400 0700 04 FF000000 0000 9100 C900"
                                            "A181 8E30 818B A003 0A01 01A1 0C06 0A2B 0601 0401 8237 0202 0AA2 7604 74"
                                            "4E544C4D53535000 02000000 1000 1000 30000000 15828AE2");
    expectedChallenge.insert(expectedChallenge.end(), serverChallenge.begin(), serverChallenge.end());
    // The 3400 and 40000000 describe the target information: 52 bytes at offset 64 of the NTLM
    // message. The offset is 48 bytes of fixed fields plus the 16-byte name; the length is two
    // named entries of 20 bytes and three empty ones of 4. A different name length changes both.
    const Bytes rest = test::fromHex("0000000000000000 3400 3400 40000000" + targetName + "0200 1000" + targetName
        + "0100 1000" + targetName + "0400 0000 0300 0000 0000 0000" + identity);
    expectedChallenge.insert(expectedChallenge.end(), rest.begin(), rest.end());
    EXPECT_EQ(challenge, expectedChallenge);
    const Bytes done = bench.send(test::sessionSetupRequest());
    // Nine security bytes and the 56 bytes of identity strings make 65, the 4100 of the byte
    // count.
    EXPECT_EQ(done,
        test::fromHex("0000006C FF534D42 73 00000000 88 03C8 0000 0000000000000000 0000 0000 3412 0000 0700"
                      "04 FF000000 0000 0900 4100 A107 3005 A003 0A01 00"
            + identity));
    // After a finished logon the same request begins a new one, hence a reply of the challenge's
    // size again. Bytes 100 to 107 are the challenge, as located above.
    const Bytes again = bench.send(test::sessionSetupRequest());
    EXPECT_EQ(again.size(), 248u);
    EXPECT_NE(Bytes(again.begin() + 100, again.begin() + 108), serverChallenge) << "every challenge is drawn anew";

    // The volume is called Quillon and the path asks for QUILLON, so share names have to match
    // regardless of case.
    EXPECT_EQ(bench.send(test::treeConnectRequest("\\\\127.0.0.1\\QUILLON")),
        test::fromHex("0000003E FF534D42 75 00000000 88 03C8 0000 0000000000000000 0000 0200 3412 6400 0700"
                      "07 FF000000 0100 FF011F00 00000000 0D00 413A00 4E00540046005300 0000"));
    EXPECT_EQ(bench.send(test::treeConnectRequest("\\\\HOST\\IPC$")),
        test::fromHex("00000038 FF534D42 75 00000000 88 03C8 0000 0000000000000000 0000 0100 3412 6400 0700"
                      "07 FF000000 0100 FF010000 FF010000 0700 49504300 000000"));
    struct Tree {
        const char* path;
        std::size_t size;
        std::uint32_t status;
        std::uint16_t tid;
    };
    // The host part does not influence the result, and connecting to a share again yields the same
    // TID: 2 for the volume, 1 for IPC$. An unknown share gets a bare error frame without words or
    // data, 4 + 32 + 1 + 2 = 39 bytes, with a zero TID at header offset 24.
    for (const Tree& tree : { Tree { "\\\\127.0.0.1\\QUILLON", 66, smb_status::kSuccess, 2 },
             Tree { "\\\\HOST\\quillon", 66, smb_status::kSuccess, 2 }, Tree { "\\\\HOST\\IPC$", 60, 0, 1 },
             Tree { "\\\\QUILLON\\Other", 39, smb_status::kBadNetworkName, 0 } }) {
        SCOPED_TRACE(tree.path);
        const Bytes reply = bench.send(test::treeConnectRequest(tree.path));
        EXPECT_EQ(reply.size(), tree.size);
        EXPECT_EQ(test::statusOf(reply), tree.status);
        EXPECT_EQ(test::replyWord(reply, 24), tree.tid);
    }
    // An empty string means that tshark ran, exited with 0 and recognised SMB without an error in
    // every frame.
    EXPECT_EQ(bench.capture.tsharkComplaints(bench.sharing.home.path() / "session.pcap"), "");
}

TEST(SmbFrames, CreateDispositionsOpenCreateAndRefuse)
{
    SmbBench bench("<File key=\"1\" name=\"Plan.qlf\" systemName=\"Plan.qlf\"/><Folder key=\"5\" name=\"A\" "
                   "systemName=\"A\"/>");
    ASSERT_TRUE(test::writeFile(bench.sharing.volume / "Plan.qlf", std::string(100, 'x')));
    std::filesystem::create_directories(bench.sharing.volume / "A");
    struct Case {
        const char* name;
        std::uint32_t disposition;
        std::uint32_t options;
        std::uint32_t status;
        std::uint32_t action; // CreateAction of a success
        std::uint64_t endOfFile;
    };
    // The rows share one volume and run in order, so a file created by one exists for the next.
    // Dispositions 1, 2, 3 and 5 are open, create, open or create, and overwrite or create; 9 is
    // out of range and refused although the file exists. Apart from its name, \Sync differs from
    // \Folder only in the added option bit 0x20, and is refused.
    const Case cases[] = {
        { "\\Plan.qlf", 1, 0x40, 0, 1, 100 }, // open
        { "\\Missing.qlf", 1, 0x40, smb_status::kObjectNameNotFound, 0, 0 },
        { "\\Plan.qlf", 2, 0x40, smb_status::kObjectNameCollision, 0, 0 },
        { "\\A", 3, 0x01, 0, 1, 0 }, // a folder opened
        { "\\New.qlf", 2, 0x44, 0, 2, 0 }, // created
        { "\\Folder", 2, 0x01, 0, 2, 0 },
        { "\\Sync", 2, 0x21, smb_status::kObjectNameNotFound, 0, 0 },
        { "\\A", 5, 0x40, smb_status::kFileIsADirectory, 0, 0 },
        { "\\Plan.qlf", 5, 0x40, 0, 3, 0 }, // overwritten: answered empty
        { "\\Other.qlf", 5, 0x40, 0, 2, 0 },
        { "\\..\\x.qlf", 1, 0x40, smb_status::kObjectNameInvalid, 0, 0 },
        { "\\Plan.qlf", 9, 0x40, smb_status::kInvalidParameter, 0, 0 },
    };
    // FIDs are handed out in sequence and a refused row uses none, so the six successes get 0x30A1
    // to 0x30A6.
    std::uint16_t expectedFid = 0x30A1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.disposition));
        const Bytes reply = bench.send(test::ntCreateRequest(c.name, c.disposition, c.options));
        // A wrong status ends the test here, because the bytes below are indexed without a size
        // check and an error reply is too short to hold them.
        ASSERT_EQ(test::statusOf(reply), c.status);
        if (c.status != 0)
            continue;
        EXPECT_EQ(reply.size(), 139u);
        EXPECT_EQ(fidOf(reply), expectedFid++);
        // CreateAction follows the FID, at offset 40; its two low bytes are enough for the values
        // 1 to 3.
        EXPECT_EQ(reply[4 + 40] | reply[4 + 41] << 8, static_cast<int>(c.action));
        // EndOfFile lies 55 bytes into the words: 11 for AndX, oplock level, FID and action, 32
        // for four times, 4 for attributes and 8 for the allocation size. Only its lowest byte is
        // compared, which is enough for the expected 100 and 0.
        EXPECT_EQ(reply[4 + 33 + 55], static_cast<std::uint8_t>(c.endOfFile));
    }
    // The overwrite answers an empty file, but its old bytes stay on disk until the open writes or
    // closes: a connection that ends first leaves the document whole.
    EXPECT_EQ(std::filesystem::file_size(bench.sharing.volume / "Plan.qlf"), 100u);
    // The refused overwrite of \A must leave the folder standing.
    EXPECT_TRUE(std::filesystem::is_directory(bench.sharing.volume / "A"));
    EXPECT_EQ(bench.capture.tsharkComplaints(bench.sharing.home.path() / "create.pcap"), "");
}

TEST(SmbFrames, ACreateOnAFullDiskHearsOfTheSpaceBeforeTheName)
{
    SmbBench bench("<File key=\"1\" name=\"Plan.qlf\" systemName=\"Plan.qlf\"/>");
    ASSERT_TRUE(test::writeFile(bench.sharing.volume / "Plan.qlf", "plan"));
    bench.sharing.delegate->spaceAvailable = false;
    struct Case {
        const char* name;
        std::uint32_t disposition;
        std::uint32_t status;
    };
    // With space, creating the taken name \Plan.qlf is a name collision, as the dispositions test
    // shows; here the same request must report the full disk instead. Only requests that would
    // create something are affected.
    const Case cases[] = {
        { "\\Plan.qlf", 2, smb_status::kDiskFull }, // CREATE of a taken name
        { "\\New.qlf", 2, smb_status::kDiskFull },
        { "\\New.qlf", 3, smb_status::kDiskFull }, // OPEN_IF that would create
        { "\\New.qlf", 1, smb_status::kObjectNameNotFound }, // OPEN creates nothing
        { "\\Plan.qlf", 3, 0 }, // OPEN_IF of a taken name only opens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.disposition));
        EXPECT_EQ(test::statusOf(bench.send(test::ntCreateRequest(c.name, c.disposition, 0x40))), c.status);
    }
    // The refusal has to come before anything is made on disk. A leftover empty file would also
    // let the plain open in the fourth row succeed.
    EXPECT_FALSE(std::filesystem::exists(bench.sharing.volume / "New.qlf"));
}

TEST(SmbFrames, ReadsStopAtTheEndOfTheFile)
{
    SmbBench bench("<File key=\"1\" name=\"Plan.qlf\" systemName=\"Plan.qlf\"/>");
    ASSERT_TRUE(test::writeFile(bench.sharing.volume / "Plan.qlf", std::string(100, 'x')));
    const std::uint16_t fid = fidOf(bench.send(test::ntCreateRequest("\\Plan.qlf", 1, 0x40)));
    struct Case {
        std::uint32_t offset;
        std::uint16_t count;
        std::size_t dataLength;
    };
    // Reading at or past the end is a success with no data, not an error. A read that crosses the
    // end is cut: 4096 bytes asked from offset 0 give 100, while 5 asked from 90 give all 5.
    for (const Case& c : { Case { 100, 4096, 0 }, Case { 0, 4096, 100 }, Case { 90, 5, 5 }, Case { 500, 10, 0 } }) {
        SCOPED_TRACE(c.offset);
        const Bytes reply = bench.send(test::readRequest(fid, c.offset, c.count));
        EXPECT_EQ(test::statusOf(reply), 0u);
        // The data length is ten bytes into the words, at 43, and the data begins at 59: 32 of
        // header, 1 of word count, 24 of words and 2 of byte count.
        EXPECT_EQ(test::replyWord(reply, 43), c.dataLength);
        EXPECT_EQ(reply.size(), 4 + 59 + c.dataLength);
    }
    // The FID is still open in the bench's own state, so the refusal comes from the state passed
    // in and not from a closed file.
    SmbSessionState otherConnection;
    EXPECT_EQ(test::statusOf(bench.send(test::readRequest(fid, 0, 10), otherConnection)), smb_status::kInvalidHandle)
        << "a FID means nothing on another connection";
    EXPECT_EQ(bench.capture.tsharkComplaints(bench.sharing.home.path() / "read.pcap"), "");
}

TEST(SmbFrames, ListingsFitOneReplyAndContinue)
{
    SmbBench empty("");
    const Bytes reply = empty.send(test::trans2Request(1, test::findFirstParameters("\\*")));
    ASSERT_EQ(test::statusOf(reply), 0u);
    // A TRANS2 reply here has ten words from 33 on, so the byte count is at 53 and, after one fill
    // byte, the parameters start at 56. For FIND_FIRST2 these are the SID, the entry count, the
    // end flag, an error offset and the offset of the last name, two bytes each.
    EXPECT_EQ(test::replyWord(reply, 33 + 12), 196); // DataCount: the two dot entries
    EXPECT_EQ(test::replyWord(reply, 56), 9); // SID
    EXPECT_EQ(test::replyWord(reply, 58), 2); // SearchCount
    EXPECT_EQ(test::replyWord(reply, 60), 1); // EndOfSearch
    EXPECT_EQ(test::replyWord(reply, 64), 196); // LastNameOffset
    EXPECT_EQ(empty.capture.tsharkComplaints(empty.sharing.home.path() / "empty.pcap"), "");

    std::string map;
    // Every name goes into the XML here and onto the disk below. The three-digit prefix makes
    // alphabetical and numerical order the same, which the resume names computed later depend on.
    for (int index = 0; index < 200; ++index) {
        char name[64];
        std::snprintf(name, sizeof name, "%03d_a_forty_character_document_name.qlf", index);
        map += "<File key=\"" + std::to_string(index + 1) + "\" name=\"" + name + "\" systemName=\"" + name + "\"/>";
    }
    SmbBench full(map);
    for (int index = 0; index < 200; ++index) {
        char name[64];
        std::snprintf(name, sizeof name, "%03d_a_forty_character_document_name.qlf", index);
        ASSERT_TRUE(test::writeFile(full.sharing.volume / name, "x"));
    }
    const Bytes first = full.send(test::trans2Request(1, test::findFirstParameters("\\*")));
    // The first reply also counts the two dot entries, which are not among the 200 files.
    const std::uint16_t firstCount = test::replyWord(first, 58) - 2;
    EXPECT_EQ(test::replyWord(first, 56), 9);
    EXPECT_EQ(test::replyWord(first, 60), 0);
    // The 200 files do not fit, so the end flag is 0 and the data stays within 15840 bytes, under
    // the 16000 that trans2Request() allows the reply.
    EXPECT_LE(test::replyWord(first, 33 + 12), 196 + 15644);
    ASSERT_GT(firstCount, 0);
    char last[64];
    // A search resumes after the last name received. Numbering starts at 0, so with 50 files
    // listed that is number 049, the count less one.
    std::snprintf(last, sizeof last, "%03d_a_forty_character_document_name.qlf", firstCount - 1);
    int listed = firstCount;
    bool ended = false;
    // The limit of 20 rounds turns a listing that never ends into a failed expectation instead of
    // a hang.
    for (int round = 0; round < 20 && !ended; ++round) {
        const Bytes next = full.send(test::trans2Request(2, test::findNextParameters(9, last)));
        ASSERT_EQ(test::statusOf(next), 0u);
        // A FIND_NEXT2 reply carries no SID, so the count is at 56 and the end flag at 58, two
        // bytes earlier than in the first reply.
        listed += test::replyWord(next, 56);
        ended = test::replyWord(next, 58) == 1;
        std::snprintf(last, sizeof last, "%03d_a_forty_character_document_name.qlf", listed - 1);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(listed, 200);
    EXPECT_EQ(
        test::statusOf(full.send(test::trans2Request(2, test::findNextParameters(9, "")))), smb_status::kInvalidHandle)
        << "a finished search is forgotten";
    EXPECT_EQ(full.capture.tsharkComplaints(full.sharing.home.path() / "listing.pcap"), "");
}

TEST(SmbFrames, AnSmb2NegotiateIsAnsweredWithTheNegotiateReplyChoosingNoDialect)
{
    SmbBench bench("");
    // An SMB2 header (protocol, size, credit charge, status, command, credits, flags, next command,
    // message, process, tree and session identifiers, signature), then a NEGOTIATE body offering the
    // dialects 2.0.2 and 2.1.
    const auto smb2 = [](const std::string& command) {
        return test::fromHex("FE534D42 4000 0000 00000000" + command
            + "1F00 00000000 00000000 0000000000000000 00000000 00000000 0000000000000000"
              "00000000000000000000000000000000"
              "2400 0200 0100 0000 00000000 0102030405060708090A0B0C0D0E0F10 0000000000000000 0202 1002");
    };
    const Bytes negotiate = smb2("0000");
    // The answer is an SMB1 frame, with FF rather than FE in front, whose single word is the
    // dialect index FFFF: 32 + 1 + 2 + 2 = 37 bytes, 25 hex.
    EXPECT_EQ(bench.send(negotiate),
        test::fromHex("00000025 FF534D42 72 00000000 88 43C8 0000 0000000000000000 0000 0000 0000 0000 0000"
                      "01 FFFF 0000"));
    EXPECT_EQ(bench.capture.tsharkComplaints(bench.sharing.home.path() / "smb2.pcap"), "");

    struct Case {
        const char* name;
        Bytes message;
    };
    // None of these may draw a reply. The cut message keeps 40 of the 64 header bytes, and the
    // last one gives its header size as 2000, which is 32 instead of 64.
    const Case unanswered[] = {
        { "an SMB2 SESSION_SETUP", smb2("0100") },
        { "an SMB2 NEGOTIATE cut inside its header", Bytes(negotiate.begin(), negotiate.begin() + 40) },
        { "an SMB2 header of the wrong size", test::fromHex("FE534D42 2000 0000 00000000 0000") },
    };
    for (const auto& c : unanswered) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(bench.commands.handle(c.message, bench.state));
    }
}

TEST(SmbFrames, TheDissectorCheckCatchesABrokenReply)
{
    // Tests the check itself: if tshark or the filtering of its output overlooked damage, the
    // other tests would pass without proving anything.
    SmbBench bench("");
    Bytes reply = bench.commands.handle(test::negotiateRequest(kWindowsDialects), bench.state).value();
    reply.erase(reply.end() - 20, reply.end()); // the bytes end before their count says
    // The NetBIOS length is lowered with the data, from 127 to 107, so the frame is whole as a
    // packet and only the byte count inside contradicts it. With the old length it would look like
    // a message whose end has yet to arrive. One byte is enough because the length stays below
    // 256.
    reply[3] = static_cast<std::uint8_t>(reply.size() - 4);
    bench.capture.reply(reply);
    EXPECT_NE(bench.capture.tsharkComplaints(bench.sharing.home.path() / "broken.pcap"), "");
}

namespace {

// An SMB TRANSACTION or READ_ANDX reply around an RPC answer: the answer's bytes.
Bytes rpcAnswerOf(const Bytes& frame, std::size_t dataOffset)
{
    // dataOffset counts from the SMB header: 56 in a transaction reply, 59 in a read reply. A
    // frame that ends there or earlier gives an empty answer.
    return frame.size() > 4 + dataOffset
        ? Bytes(frame.begin() + 4 + static_cast<std::ptrdiff_t>(dataOffset), frame.end())
        : Bytes();
}

Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Returns hex text for fromHex(), not bytes. fragmentLength includes these 24 bytes of head: an
// answer of 92 has 68 bytes behind it. The hint is passed separately because it need not equal
// that rest; the share list has 188 - 24 = 164 bytes but a hint of 200.
std::string rpcResponseHead(std::size_t fragmentLength, std::uint32_t callId, std::uint32_t hint)
{
    // Writes the lowest byte first but the high digit of each byte first, so 188 in two bytes
    // becomes BC00.
    auto hex = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            static constexpr char digits[] = "0123456789ABCDEF";
            out += digits[(value >> (8 * i + 4)) & 15];
            out += digits[(value >> (8 * i)) & 15];
        }
        return out;
    };
    return "05000203 10000000 " + hex(static_cast<std::uint32_t>(fragmentLength), 2) + "0000 " + hex(callId, 4) + " "
        + hex(hint, 4) + " 0000 0000 ";
}

// NetShareEnumAll: no server name, level 1 with an empty container, any length, no resume handle.
const char* const kEnumerateLevel1 = "00000000 01000000 01000000 04000200 00000000 00000000 FFFFFFFF 00000000";
// Both remarks are laid out as ndrString() builds them: maximum count, offset, actual count,
// UTF-16 text and fill to four bytes. The counts include the terminator, so the empty remark has a
// count of 1.
const std::string kReadOnly = "0C000000 00000000 0C000000 2800520065006100640020004F006E006C00790029000000";
const std::string kNoRemark = "01000000 00000000 01000000 0000 0000";

} // namespace

TEST(SmbPipes, AnswersTheServedCallsWithTheirCallIdentifiers)
{
    // The space matters: the share appears to clients as MyFiles, as the expected answers and the
    // name tshark reads show.
    SmbBench bench("", "My Files");
    // A pipe is opened like a file, but on TID 1, the IPC$ tree, and its FID is not from the
    // sequence used for files.
    const Bytes open = bench.send(test::ntCreateRequest("\\srvsvc", 1, 0, 1));
    EXPECT_EQ(open.size(), 139u);
    EXPECT_EQ(fidOf(open), 0x1BF0);

    // A bind written, then read back as the bind acknowledgement.
    const Bytes write = bench.send(test::pipeWriteRequest(0x1BF0, test::rpcBind(7)));
    EXPECT_EQ(write.size(), 51u);
    EXPECT_EQ(test::replyWord(write, 37), 72) << "the count written";
    // The acknowledgement waits on the pipe until this read takes it: 4 + 59 + 68 = 131 bytes. It
    // repeats the call identifier 7 and the fragment size 4280 (B810) that rpcBind() sent.
    const Bytes read = bench.send(test::readRequest(0x1BF0, 0, 4280, 1));
    EXPECT_EQ(read.size(), 131u);
    EXPECT_EQ(rpcAnswerOf(read, 59),
        test::fromHex("05000C03 10000000 4400 0000 07000000 B810 B810 F0530000 0D00 5C504950455C73727673766300 00"
                      "01000000 0000 0000 045D888AEB1CC9119FE808002B104860 02000000"));

    // The fixed part of both entries comes first, then their strings in the same order: name and
    // remark of the volume, name and remark of IPC$. Together that is 164 bytes, which the length
    // of 188 below depends on.
    const std::string shareList = "01000000 01000000 08000200 02000000 0C000200 02000000"
                                  "10000200 00000000 14000200 18000200 03000080 1C000200"
                                  "08000000 00000000 08000000 4D007900460069006C0065007300 0000"
        + kNoRemark + "05000000 00000000 05000000 49005000430024000000 0000" + kReadOnly + "02000000 00000000 00000000";
    const struct {
        const char* what;
        std::uint16_t fid;
        Bytes call;
        std::string answer;
    } cases[] = {
        { "NetShareEnumAll", 0x1BF0, test::rpcRequest(8, 15, test::fromHex(kEnumerateLevel1)),
            rpcResponseHead(188, 8, 200) + shareList },
        { "NetShareGetInfo", 0x1BF0,
            test::rpcRequest(9, 16, test::fromHex("00000000") + test::ndrString("myfiles") + test::fromHex("01000000")),
            rpcResponseHead(92, 9, 68)
                + "01000000 00000200 04000200 00000000 08000200 08000000 00000000 08000000 "
                  "4D007900460069006C0065007300 0000"
                + kNoRemark + "00000000" },
        { "NetSrvGetInfo", 0x1BF0, test::rpcRequest(10, 21, test::fromHex("00000000 65000000")),
            rpcResponseHead(132, 10, 108)
                + "65000000 00000200 F4010000 04000200 04000000 09000000 039A8000 08000200"
                  "09000000 00000000 09000000 5A00450042002D00490050004F0044000000 0000"
                  "0D000000 00000000 0D000000 530061006D0062006100200033002E0035002E00310035000000 0000"
                  "00000000" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // A transaction carries the call and brings its answer back in one exchange, so no read
        // follows.
        const Bytes reply = bench.send(test::pipeTransactionRequest(each.fid, each.call));
        EXPECT_EQ(rpcAnswerOf(reply, 56), test::fromHex(each.answer));
    }
    EXPECT_EQ(bench.capture.tsharkComplaints(bench.sharing.home.path() / "srvsvc.pcap"), "");
    const std::string protocols = bench.capture.tsharkField(bench.sharing.home.path() / "srvsvc.pcap", "srvsvc.opnum");
    // tshark shows a response's operation number by pairing it with its request, so each number
    // appears twice only if the call identifiers agree. The file queried is the one written by the
    // check above.
    EXPECT_NE(protocols.find("15\n15\n16\n16\n21\n21"), std::string::npos) << protocols;
    EXPECT_NE(bench.capture.tsharkField(bench.sharing.home.path() / "srvsvc.pcap", "srvsvc.srvsvc_NetShareInfo1.name")
                  .find("MyFiles,IPC$"),
        std::string::npos);
}

TEST(SmbPipes, EachConnectionAndPipeKeepsItsOwnPendingAnswer)
{
    SmbBench bench("", "My Files");
    SmbSessionState other;
    bench.send(test::ntCreateRequest("\\srvsvc", 1, 0, 1));
    // The second connection opens the same pipe, which makes FID 0x1BF0 valid in both states.
    bench.send(test::ntCreateRequest("\\srvsvc", 1, 0, 1), other);
    EXPECT_EQ(fidOf(bench.send(test::ntCreateRequest("\\wkssvc", 1, 0, 1))), 0x1BEF);
    const Bytes enumerate = test::rpcRequest(3, 15, test::fromHex(kEnumerateLevel1));
    const Bytes written = bench.send(test::pipeWriteRequest(0x1BF0, enumerate));
    EXPECT_EQ(test::replyWord(written, 37), enumerate.size());
    // The other connection's read and a read on the other pipe get the bind acknowledgement.
    EXPECT_EQ(bench.send(test::readRequest(0x1BF0, 0, 4280, 1), other).size(), 131u);
    EXPECT_EQ(bench.send(test::readRequest(0x1BEF, 0, 4280, 1)).size(), 131u);
    const Bytes list = bench.send(test::readRequest(0x1BF0, 0, 4280, 1));
    // The bytes at 12 and 16 of the answer are indexed below without a check, so the frame must be
    // known to reach past them.
    ASSERT_GT(list.size(), 4u + 59 + 20);
    // 4 + 59 bytes stand before the RPC answer of 188, 251 in all, the same fragment length that a
    // transaction returns.
    EXPECT_EQ(list.size(), 148u + 99 + 4);
    EXPECT_EQ(rpcAnswerOf(list, 59)[12], 3) << "the request's call identifier";
    EXPECT_EQ(rpcAnswerOf(list, 59)[16], 204) << "the allocation hint of a read";
    EXPECT_EQ(bench.send(test::readRequest(0x1BF0, 0, 4280, 1)).size(), 131u) << "the answer was taken";

    // An RPC request holds a context number and not the interface it belongs to, so the captured
    // bind is what lets tshark attribute the next call to wkssvc. The read after it collects the
    // acknowledgement.
    bench.send(test::pipeWriteRequest(0x1BEF, test::rpcBind(4, true)));
    bench.send(test::readRequest(0x1BEF, 0, 4280, 1));
    const Bytes workstation
        = bench.send(test::pipeTransactionRequest(0x1BEF, test::rpcRequest(4, 0, test::fromHex("00000000 64000000"))));
    EXPECT_EQ(workstation.size(), 180u);
    EXPECT_EQ(rpcAnswerOf(workstation, 56),
        test::fromHex(rpcResponseHead(120, 4, 96)
            + "64000000 00000200 F4010000 04000200 08000200 04000000 09000000"
              "09000000 00000000 09000000 5A00450042002D00490050004F0044000000 0000"
              "0A000000 00000000 0A000000 57004F0052004B00470052004F00550050000000"
              "00000000"));
    EXPECT_EQ(bench.capture.tsharkComplaints(bench.sharing.home.path() / "pipes.pcap"), "");
    const std::string protocols = bench.capture.tsharkField(bench.sharing.home.path() / "pipes.pcap", "wkssvc.opnum");
    EXPECT_NE(protocols.find("0\n0"), std::string::npos) << protocols;
}

TEST(SmbPipes, ShortOrForeignPipeRequestsAreRefused)
{
    SmbBench bench("");
    bench.send(test::ntCreateRequest("\\srvsvc", 1, 0, 1));
    Bytes lying = test::rpcRequest(5, 15, test::fromHex("00000000 01000000"));
    // Byte 8 is the low byte of the fragment length. The real length is 24 + 8 = 32, and this
    // makes it claim 255.
    lying[8] = 0xFF; // a fragment length past the data
    const struct {
        const char* what;
        Bytes message;
    } cases[] = {
        { "lying fragment length", test::pipeTransactionRequest(0x1BF0, lying) },
        { "cut stub", test::pipeTransactionRequest(0x1BF0, test::rpcRequest(5, 15, test::fromHex("00000000"))) },
        { "workstation call on srvsvc",
            test::pipeTransactionRequest(0x1BF0, test::rpcRequest(5, 0, test::fromHex("00000000 64000000"))) },
        { "unknown operation", test::pipeTransactionRequest(0x1BF0, test::rpcRequest(5, 99, {})) },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // Refused here means no reply at all, unlike the last check, where a pipe that is not open
        // gets an error status.
        EXPECT_FALSE(bench.commands.handle(each.message, bench.state));
    }
    EXPECT_EQ(
        test::statusOf(bench.send(test::pipeTransactionRequest(0x1BEF, test::rpcBind(1)))), smb_status::kNotSupported)
        << "a pipe this connection did not open";
}

TEST(SmbFrames, EchoIsAnsweredAsOftenAsAsked)
{
    SmbBench bench("");
    // The words are the echo count, low byte first: 0x10, 0x27 is 10000, which has to be capped at
    // 100 replies. A count of 0 must give no value rather than an empty frame.
    const struct {
        const char* what;
        Bytes words;
        std::size_t replies;
    } cases[] = {
        { "three", { 3, 0 }, 3 },
        { "one", { 1, 0 }, 1 },
        { "none asked", { 0, 0 }, 0 },
        { "thousands asked", { 0x10, 0x27 }, 100 },
    };
    const Bytes data = { 'h', 'e', 'l', 'l', 'o' };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const auto replies = bench.commands.handle(
            test::SmbRequestBytes { .command = 0x2B, .words = each.words, .bytes = data }.message(), bench.state);
        ASSERT_EQ(replies.has_value(), each.replies > 0);
        if (!replies)
            continue;
        // Each frame: NetBIOS header, SMB header, WordCount 1, SequenceNumber, ByteCount, the data.
        const std::size_t frameSize = 4 + 32 + 1 + 2 + 2 + data.size();
        // All replies come back joined in one buffer, so with five data bytes a frame is 46 bytes
        // and three echoes are 138.
        ASSERT_EQ(replies->size(), each.replies * frameSize);
        for (std::size_t index = 0; index < each.replies; ++index) {
            const Bytes frame(replies->begin() + static_cast<std::ptrdiff_t>(index * frameSize),
                replies->begin() + static_cast<std::ptrdiff_t>((index + 1) * frameSize));
            EXPECT_EQ(test::statusOf(frame), smb_status::kSuccess);
            // Sequence numbers start at 1.
            EXPECT_EQ(test::replyWord(frame, 33), index + 1);
            EXPECT_EQ(Bytes(frame.end() - static_cast<std::ptrdiff_t>(data.size()), frame.end()), data);
        }
    }
}

TEST(SmbPipes, TheShareListSaysWhetherAShareTakesWrites)
{
    const struct {
        const char* what;
        const char* volumeAttributes;
        std::string remark;
    } cases[] = {
        { "documents", "", kNoRemark },
        { "photo library", " isAssetVolume=\"YES\"", kReadOnly },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        SmbBench bench("", "My Files");
        bench.sharing.server->setXmlString("<XML><Volume key=\"1\" volumeName=\"My Files\" fullPath=\""
            + bench.sharing.volume.string() + "\" useXmlForFileStrucure=\"YES\"" + each.volumeAttributes + "/></XML>");
        bench.send(test::ntCreateRequest("\\srvsvc", 1, 0, 1));
        const Bytes answer = rpcAnswerOf(
            bench.send(test::pipeTransactionRequest(0x1BF0, test::rpcRequest(8, 15, test::fromHex(kEnumerateLevel1)))),
            56);
        // IPC$ has the read-only remark in both cases, so finding the remark alone would prove
        // nothing. The pattern ties it to the volume by putting the share's name before it and the
        // 05000000 that opens the IPC$ name after it.
        const Bytes entry
            = test::fromHex("08000000 00000000 08000000 4D007900460069006C0065007300 0000" + each.remark + "05000000");
        EXPECT_NE(std::search(answer.begin(), answer.end(), entry.begin(), entry.end()), answer.end());
    }
}

/*
 * Sends malformed, truncated and path-escaping SMB1 requests to the command handler, checking each
 * for its expected status or for no reply, and checks afterwards that the files outside the volume
 * are untouched. The helpers damage a finished message or build one whose counts disagree with its
 * contents. One session state serves the whole test: Plan.qlf is opened first, the table of cases
 * runs against that session, and a last read uses the same file ID.
 */
#include "app/sharing/smb/SmbCommands.h"
#include "app/sharing/smb/SmbStatus.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/app/sharing/SmbFrames.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

namespace {

using test::Bytes;

// Overwrites a little-endian field among the parameter words, which start at byte 33, after the
// 32-byte header and the word count. wordOffset counts bytes, so 20 lands on message byte 53; the
// message must already reach that far.
Bytes withWords(Bytes message, std::size_t wordOffset, std::uint64_t value, int width)
{
    for (int index = 0; index < width; ++index)
        message[33 + wordOffset + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value >> (8 * index));
    return message;
}

Bytes withWordCount(Bytes message, std::uint8_t count)
{
    // The count sits right after the header, so the message needs at least 33 bytes. The words
    // stay as they are, which lets the count claim more than is there.
    message[32] = count;
    return message;
}

Bytes withoutLast(Bytes message, std::size_t count)
{
    // The cap keeps the unsigned subtraction from wrapping: a count above the size leaves an empty
    // message.
    message.resize(message.size() - std::min(count, message.size()));
    return message;
}

// Builds a WRITE_ANDX whose declared length and offset need not match the `carried` bytes. With 14
// words the data starts at 32 + 1 + 28 + 2 = 63, so offset 64 and length 100 claim bytes up to 164
// in a message that 10 carried bytes end at 73.
Bytes writeRequest(std::uint16_t fid, std::uint16_t dataOffset, std::uint32_t length, std::size_t carried)
{
    test::SmbRequestBytes request { .command = 0x2F };
    test::putLittle(request.words, 0x00FF, 4);
    test::putLittle(request.words, fid, 2);
    test::putLittle(request.words, 0, 4);
    test::putLittle(request.words, 0, 4);
    test::putLittle(request.words, 0, 2);
    test::putLittle(request.words, 0, 2);
    // The length travels in two halves, high first: 0xFFFF0000 becomes 0xFFFF and 0.
    test::putLittle(request.words, length >> 16, 2);
    test::putLittle(request.words, length & 0xFFFF, 2);
    test::putLittle(request.words, dataOffset, 2);
    test::putLittle(request.words, 0, 4);
    request.bytes.assign(carried, 'w');
    return request.message();
}

Bytes nameRequest(std::uint8_t command, std::string_view name)
{
    test::SmbRequestBytes request { .command = command };
    if (command == 0x06)
        test::putLittle(request.words, 0x16, 2);
    // The string format byte also puts the UTF-16 name on an even message offset: 32 + 1 + 2 + 1 =
    // 36, or 38 with the attribute word of a delete.
    request.bytes.push_back(0x04);
    const auto utf16 = test::utf16(name);
    request.bytes.insert(request.bytes.end(), utf16.begin(), utf16.end());
    return request.message();
}

} // namespace

TEST(SmbHostileRequests, NothingIsReadOrTouchedOutside)
{
    test::SharingFixture sharing("<File key=\"1\" name=\"Plan.qlf\" systemName=\"Plan.qlf\"/>"
                                 "<File key=\"2\" name=\"link.qlf\" systemName=\"link.qlf\"/>"
                                 "<Folder key=\"3\" name=\"dir\" systemName=\"dir\"/>");
    ASSERT_TRUE(test::writeFile(sharing.volume / "Plan.qlf", std::string(100, 'p')));
    const auto outside = sharing.home.path() / "outside";
    ASSERT_TRUE(test::writeFile(outside / "secret.qlf", "secret"));
    std::filesystem::create_symlink(outside / "secret.qlf", sharing.volume / "link.qlf");
    std::filesystem::create_directory_symlink(outside, sharing.volume / "dir");
    std::vector<std::unique_ptr<SmbFileSystem>> volumes;
    volumes.push_back(std::move(*SmbFileSystem::create("Quillon", sharing.volume.string(), 1, *sharing.server)));
    SmbCommands commands(volumes, *sharing.server);
    SmbSessionState state;
    const Bytes open = *commands.handle(test::ntCreateRequest("\\Plan.qlf", 1, 0x40), state);
    const std::uint16_t fid = test::replyWord(open, 38);
    // A trans2 case below spells this ID as the bytes 0xA1, 0x30, so a different number must stop
    // the test here.
    ASSERT_EQ(fid, 0x30A1);

    struct Case {
        const char* name;
        Bytes message;
        std::optional<std::uint32_t> status; // none: no reply
    };
    const Bytes header = test::SmbRequestBytes { .command = 0x72 }.message();
    // A request without words or data is 35 bytes: cutting 5 breaks the header, cutting 2 leaves a
    // word count with nothing behind it. Offsets 20 and 22 in the trans2 words are the parameter
    // offset and the data count. The explicit length 11 keeps the NUL and the x in the name, and
    // status 0 means Plan.qlf still opens.
    const Case cases[] = {
        { "empty", {}, std::nullopt },
        { "signature only", { 0xFF, 'S', 'M', 'B' }, std::nullopt },
        { "header cut short", withoutLast(header, 5), std::nullopt },
        { "no SMB signature", Bytes { 0xFE, 'S', 'M', 'B', 0x72, 0, 0, 0, 0 }, std::nullopt },
        { "word count past the end", withWordCount(withoutLast(header, 2), 40), std::nullopt },
        { "create with two words", test::SmbRequestBytes { .command = 0xA2, .words = { 1, 2, 3, 4 } }.message(),
            smb_status::kInvalidParameter },
        { "read with missing words", withoutLast(test::readRequest(fid, 0, 10), 30), std::nullopt },
        { "write data past the end", writeRequest(fid, 64, 100, 10), smb_status::kInvalidParameter },
        { "write offset past the end", writeRequest(fid, 60000, 1, 1), smb_status::kInvalidParameter },
        { "write of 16 bits of length high", writeRequest(fid, 64, 0xFFFF0000, 0), smb_status::kInvalidParameter },
        { "trans2 parameters past the end",
            withWords(test::trans2Request(1, test::findFirstParameters("\\*")), 20, 0xFFF0, 2),
            smb_status::kInvalidParameter },
        { "trans2 data count past the end",
            withWords(test::trans2Request(8, { 0xA1, 0x30, 0x04, 0x01, 0, 0 }, Bytes(8, 0)), 22, 0x7000, 2),
            smb_status::kInvalidParameter },
        { "climbing out", test::ntCreateRequest("\\..\\outside\\secret.qlf", 1, 0x40), smb_status::kObjectNameInvalid },
        { "climbing out deeper", test::ntCreateRequest("\\dir\\..\\..\\x.qlf", 5, 0x40),
            smb_status::kObjectNameInvalid },
        { "a dot", test::ntCreateRequest("\\.\\Plan.qlf", 1, 0x40), smb_status::kObjectNameInvalid },
        { "a NUL ends the name", test::ntCreateRequest(std::string("\\Plan.qlf\0x", 11), 1, 0x40), 0 },
        { "a link to a file", test::ntCreateRequest("\\link.qlf", 1, 0x40), smb_status::kAccessDenied },
        { "overwriting through a link", test::ntCreateRequest("\\link.qlf", 5, 0x40), smb_status::kAccessDenied },
        { "a file through a linked folder", test::ntCreateRequest("\\dir\\secret.qlf", 1, 0x40),
            smb_status::kObjectNameNotFound },
        { "creating through a linked folder", test::ntCreateRequest("\\dir\\new.qlf", 2, 0x40),
            smb_status::kObjectNameNotFound },
        { "removing a link", nameRequest(0x06, "\\link.qlf"), smb_status::kObjectNameNotFound },
        { "removing the linked folder", nameRequest(0x01, "\\dir"), smb_status::kObjectNameNotFound },
        { "making a folder above", nameRequest(0x00, "\\..\\made"), smb_status::kObjectNameInvalid },
        { "listing a linked folder", test::trans2Request(1, test::findFirstParameters("\\dir\\*")), 0 },
        { "an unknown command", test::SmbRequestBytes { .command = 0x2D }.message(), smb_status::kNotSupported },
        { "an unknown level", test::trans2Request(5, { 0x99, 0x99, 0, 0, 0, 0, '\\', 0, 0, 0 }),
            smb_status::kInvalidLevel },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = commands.handle(c.message, state);
        ASSERT_EQ(reply.has_value(), c.status.has_value());
        if (reply) {
            EXPECT_EQ(test::statusOf(*reply), *c.status);
        }
    }
    // Offset 14 holds the upper half of the read count, so the request asks for 0xFFFEFFFF bytes.
    const Bytes huge = *commands.handle(withWords(test::readRequest(fid, 0, 0xFFFF), 14, 0xFFFE, 2), state);
    EXPECT_EQ(test::statusOf(huge), 0u);
    // 4 bytes of NetBIOS header, 59 of SMB header, counts and 12 words (32 + 1 + 24 + 2), then the
    // file's 100.
    EXPECT_EQ(huge.size(), 4u + 59 + 100) << "a huge read answers what the file holds";
    EXPECT_EQ(test::readFile(outside / "secret.qlf"), "secret");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
    EXPECT_FALSE(std::filesystem::exists(sharing.home.path() / "made"));
    EXPECT_TRUE(std::filesystem::is_symlink(sharing.volume / "link.qlf"));
}

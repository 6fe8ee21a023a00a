#include "app/sharing/smb/smb1server.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/app/sharing/LoopbackComputer.h"
#include "tests/app/sharing/SmbFrames.h"
#include "tests/support/Files.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using test::Bytes;
using test::LoopbackComputer;

// The whole reply frames received so far, NetBIOS header included.
std::vector<Bytes> replyFrames(const Bytes& received)
{
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + 4 <= received.size();) {
        const std::size_t length = (static_cast<std::size_t>(received[at + 1] & 0x01) << 16)
            | (static_cast<std::size_t>(received[at + 2]) << 8) | received[at + 3];
        if (at + 4 + length > received.size())
            break;
        frames.emplace_back(received.begin() + static_cast<std::ptrdiff_t>(at),
            received.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
        at += 4 + length;
    }
    return frames;
}

// The replies once `count` have come in all, or the server closed the connection.
std::vector<Bytes> waitForReplies(LoopbackComputer& computer, std::size_t count)
{
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return computer.poll() || replyFrames(computer.received).size() >= count; }, test::kPatience));
    return replyFrames(computer.received);
}

} // namespace

TEST(SmbConnection, WritesSentBackToBackAreAnsweredInOrderAndACloseBehindThemWaitsForTheirData)
{
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    LoopbackComputer computer("127.0.0.1", sharing.server->smbServer()->port());
    computer.send(test::ntCreateRequest("\\New.qlf", 2, 0x40)); // create a file
    const auto created = waitForReplies(computer, 1);
    ASSERT_EQ(created.size(), 1u);
    ASSERT_EQ(test::statusOf(created[0]), 0u);
    const std::uint16_t fid = test::replyWord(created[0], 38);

    // Three writes and the close, all sent before any answer: the writes are read past one another,
    // the close is not read past them.
    constexpr std::size_t kPiece = 60000;
    Bytes content;
    for (std::uint16_t piece = 0; piece < 3; ++piece) {
        Bytes data(kPiece);
        for (std::size_t index = 0; index < data.size(); ++index)
            data[index] = static_cast<std::uint8_t>(index * 13 + piece);
        content.insert(content.end(), data.begin(), data.end());
        computer.send(test::writeAndXRequest(fid, static_cast<std::uint32_t>(piece * kPiece), data, 2, 10 + piece));
    }
    computer.send(test::closeRequest(fid, 13));

    const auto replies = waitForReplies(computer, 5);
    ASSERT_EQ(replies.size(), 5u);
    for (std::size_t index = 1; index < replies.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(test::statusOf(replies[index]), 0u);
        EXPECT_EQ(test::replyWord(replies[index], 30), 9 + index) << "the reply to each request, in their order";
    }
    EXPECT_EQ(test::readFile(sharing.volume / "New.qlf"), std::string(content.begin(), content.end()));
    const auto calls = sharing.delegate->calls();
    const auto written = std::find(calls.begin(), calls.end(), "writing /New.qlf");
    const auto completed = std::find_if(
        calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("createFileComplete"); });
    EXPECT_NE(written, calls.end());
    EXPECT_NE(completed, calls.end());
    EXPECT_LT(written, completed) << "the catalogue hears of the finished file after its writes";
}

// A computer that goes before closing what it was writing leaves no document behind: the partial
// copy leaves the catalogue instead of being finished.
TEST(SmbConnection, ACopyLeftOpenWhenTheComputerGoesIsAbandoned)
{
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    {
        LoopbackComputer computer("127.0.0.1", sharing.server->smbServer()->port());
        computer.send(test::ntCreateRequest("\\Gone.qlf", 2, 0x40));
        const auto created = waitForReplies(computer, 1);
        ASSERT_EQ(created.size(), 1u);
        ASSERT_EQ(test::statusOf(created[0]), 0u);
        const std::uint16_t fid = test::replyWord(created[0], 38);
        computer.send(test::writeAndXRequest(fid, 0, Bytes(4000, 'g'), 2, 10));
        ASSERT_EQ(waitForReplies(computer, 2).size(), 2u);
    }
    // The catalogue hears of it first; the server's map forgets the name once the catalogue answered.
    const auto abandoned = [&] {
        const auto calls = sharing.delegate->calls();
        return std::find(calls.begin(), calls.end(), "abandonFile 100 0") != calls.end()
            && sharing.server->getContentsOfDirectoryAtPath("/", 1).empty();
    };
    EXPECT_TRUE(test::turnUntil(abandoned));
    const auto calls = sharing.delegate->calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
        [](const std::string& call) { return call.starts_with("createFileComplete"); }));
}

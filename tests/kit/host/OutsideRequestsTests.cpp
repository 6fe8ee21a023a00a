/*
 * Checks how a later start of the program hands its requests to a process that already runs for
 * the same home. The fixture launches a recording delegate on the test host. A listener started by
 * a test takes requests over a Unix socket, and the main loop then passes them to the delegate,
 * whose list of strings the tests compare. The sending side runs on a second thread while the main
 * thread runs its loop, so one process can play both parts. Decoding, copying into the inbox and
 * option parsing are called directly, without a listener.
 */
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/host/OutsideRequests.h"
#include "kit/host/TestHost.h"
#include "tests/support/Files.h"
#include "tests/support/InheritedSockets.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Kind = kit::OutsideRequest::Kind;
using Handover = kit::OutsideRequests::Handover;

// Records what the system hands the application.
class RecordingDelegate final : public kit::ApplicationDelegate {
public:
    bool applicationOpenURL(kit::Application&, const std::string& url, const kit::Value&) override
    {
        received.push_back("url " + url);
        return true;
    }
    bool applicationContinueUserActivity(kit::Application&, const kit::UserActivity& activity) override
    {
        // The key may be absent or its value may be no string. Either case is recorded as "search
        // " with nothing after it, not by following a null pointer.
        const auto* identifier = activity.userInfo.find(kit::kSearchableItemActivityIdentifier);
        received.push_back("search " + (identifier && identifier->string() ? *identifier->string() : ""));
        return true;
    }
    void applicationPerformActionForShortcutItem(
        kit::Application&, const std::string& type, const std::function<void(bool)>&) override
    {
        received.push_back("shortcut " + type);
    }

    std::vector<std::string> received;
};

// What a start in another process gets when it hands `requests` over, while this thread runs
// the main loop. The answer is stored before the loop is woken: a wake-up that came before it
// would find nothing to see, and the loop would sleep on until its limit.
Handover handOverFromAnotherThread(const std::vector<kit::OutsideRequest>& requests)
{
    Handover handover = Handover::noneRunning;
    kit::Completion answered;
    std::jthread outside([&] {
        handover = kit::OutsideRequests::deliverToRunning(requests);
        answered.signal();
    });
    // EXPECT, since googletest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(answered.waitFor(120));
    // The thread writes to two locals of this function by reference. Joining it here means
    // `handover` is final before it is read.
    outside.join();
    return handover;
}

class OutsideRequestsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its home folders.
        ASSERT_TRUE(kit::createHomeFolders());
        host.launch(delegate);
    }

    // Hands the requests over from another thread while this one runs the main loop, as a second
    // process would.
    Handover deliverFromOutside(const std::vector<kit::OutsideRequest>& requests)
    {
        const Handover handover = handOverFromAnotherThread(requests);
        // What was taken was queued for the main loop before the answer: after it in the queue,
        // the delivery is done.
        bool queuedAfter = false;
        boost::asio::post(kit::RunLoop::main().ioContext(), [&] { queuedAfter = true; });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return queuedAfter; }, 120));
        return handover;
    }

    // Declared first: the temporary home is there before the host is built, and it is destroyed
    // after the host and the delegate.
    test::TempHome home;
    kit::TestHost host;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(OutsideRequestsTest, ARunningProcessTakesTheRequestsOfALaterStart)
{
    const fs::path original = home.path() / "plan.qlf";
    ASSERT_TRUE(test::writeFile(original, "the user's plan"));
    EXPECT_EQ(deliverFromOutside({ { Kind::url, "quillon://migrate" } }), Handover::noneRunning);

    kit::OutsideRequestListener listener;
    ASSERT_TRUE(listener.start());
    struct stat status { };
    ASSERT_EQ(stat(kit::OutsideRequests::socketPath().c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions. 0600 lets only the owner read
    // and write the socket.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    kit::OutsideRequestListener second;
    EXPECT_FALSE(second.start()); // one process per home takes requests

    // All four kinds travel in one handover, and the delegate must get them in the order given
    // here.
    ASSERT_EQ(deliverFromOutside({ { Kind::open, original.string() }, { Kind::shortcut, "Camera" },
                  { Kind::url, "quillon://rebuildlocalstructure" }, { Kind::searchItem, "1_3" } }),
        Handover::taken);
    // A file to open reaches the delegate as the URL of its copy in the Inbox folder, not as the
    // path that was handed over.
    const std::string copy = (fs::path(kit::documentsFolder()) / "Inbox/plan.qlf").string();
    EXPECT_EQ(delegate->received,
        (std::vector<std::string> { "url " + kit::fileUrlWithPath(copy), "shortcut Camera",
            "url quillon://rebuildlocalstructure", "search 1_3" }));
    EXPECT_EQ(test::readFile(copy), "the user's plan");
    EXPECT_EQ(test::readFile(original), "the user's plan");
}

TEST_F(OutsideRequestsTest, NoChildProcessInheritsTheListeningOrAcceptedSocket)
{
    // Sockets the process already holds are noted first, so that only those opened by this test
    // are counted.
    const auto before = test::socketsHeld();
    kit::OutsideRequestListener listener;
    ASSERT_TRUE(listener.start());
    // A later start that connected and sends nothing yet: the listener holds the accepted socket.
    const std::string path = kit::OutsideRequests::socketPath();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path is an array of fixed size. Strictly less leaves room for the closing zero byte,
    // which the value-initialised address already holds after the copied path.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    // This socket is among those checked below, so it needs SOCK_CLOEXEC as well. Without it the
    // child would inherit the test's own end and the empty set would not match.
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // connect can return before the other side has accepted, so the third socket may appear a
    // little later and has to be waited for.
    EXPECT_TRUE(test::waitHoldingTheMainLoop([&] { return test::socketsOpenedSince(before).size() == 3; }))
        << "the listening, the accepted and the peer's socket";
    EXPECT_EQ(test::inheritedByAChild(test::socketsOpenedSince(before)), std::set<std::string>());
    ::close(peer);
}

TEST_F(OutsideRequestsTest, AMainThreadWaitingInsideItsWorkAnswersAtOnceAndTakesTheRequestAfterwards)
{
    kit::OutsideRequestListener listener;
    ASSERT_TRUE(listener.start());
    // Both values are optional so that "the block never ran" differs from any answer and from an
    // empty list.
    std::optional<Handover> handover;
    std::optional<std::vector<std::string>> receivedWhileWaiting;
    kit::dispatchMain([&] {
        // Work on the main thread that waits for another thread: a nested run of the main loop.
        handover = handOverFromAnotherThread({ { Kind::searchItem, "1_3" } });
        // Copied while the block is still running: the sender has its answer by now, but the
        // delegate must not have been called in the middle of this work.
        receivedWhileWaiting = delegate->received;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->received.empty(); }, 120));
    EXPECT_EQ(handover, Handover::taken);
    // An empty optional never equals a vector, so this also proves that the block got as far as
    // the copy.
    EXPECT_EQ(receivedWhileWaiting, std::vector<std::string>());
    EXPECT_EQ(delegate->received, std::vector<std::string> { "search 1_3" });
}

TEST_F(OutsideRequestsTest, RefusesWhatIsTooLongUnreadableOrAFileByURL)
{
    kit::OutsideRequestListener listener;
    ASSERT_TRUE(listener.start());
    EXPECT_EQ(
        deliverFromOutside({ { Kind::url, "quillon://" + std::string(kit::OutsideRequests::kMaxRequestBytes, 'x') } }),
        Handover::refused);
    // A file named by URL would reach the application as the user's own, not as a copy.
    EXPECT_EQ(deliverFromOutside({ { Kind::url, "file:///etc/passwd" } }), Handover::taken);
    // The answer `taken` tells only that the running process accepted the handover. The file URL
    // is dropped before it gets to the delegate, and the overlong request leaves no trace there.
    EXPECT_TRUE(delegate->received.empty());
    // One text that is no JSON, one list with an unknown kind, and one JSON object where a list is
    // expected.
    for (const char* text : { "not json", "[{\"kind\":\"format disk\",\"value\":\"\"}]", "{}" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(kit::OutsideRequests::decode(text));
    }
}

TEST_F(OutsideRequestsTest, ReceivedFilesGetFreeSafeNamesInTheInbox)
{
    struct Case {
        const char* given;
        const char* copied;
    };
    // The order matters, because the inbox keeps its files from one case to the next. The first
    // Plan.qlf finds its name free, the second becomes Plan-1.qlf and the third Plan-2.qlf, with
    // the number ahead of the extension. A leading dot is dropped, and a name without an extension
    // stays as it is.
    const Case cases[] = {
        { "Plan.qlf", "Plan.qlf" },
        { "Plan.qlf", "Plan-1.qlf" },
        { "Plan.qlf", "Plan-2.qlf" },
        { ".hidden", "hidden" },
        { "notes", "notes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copied);
        // The three Plan.qlf cases write the same source path again, so the numbers can come only
        // from what is already in the inbox.
        const fs::path source = home.path() / "outside" / c.given;
        ASSERT_TRUE(test::writeFile(source, c.given));
        const auto copy = kit::OutsideRequests::copyIntoInbox(source.string());
        ASSERT_TRUE(copy);
        EXPECT_EQ(*copy, (fs::path(kit::documentsFolder()) / "Inbox" / c.copied).string());
        EXPECT_EQ(test::readFile(*copy), c.given);
        EXPECT_TRUE(fs::exists(source));
    }
    EXPECT_FALSE(kit::OutsideRequests::copyIntoInbox((home.path() / "outside").string())); // a folder
}

TEST(OutsideRequestOptions, TheCommandLineNamesTheRequestsAndOnlyQuillonURLs)
{
    test::TempHome home;
    const auto file = home.path() / "a.qlf";
    ASSERT_TRUE(test::writeFile(file, "a"));
    // The scheme is accepted in capitals, and the URL is kept as it was typed.
    const auto options = kit::HostOptions::parse(std::vector<std::string> { "quillon", "--url", "QUILLON://migrate",
        "--search-item", "1_2", "--open", file.string(), "--shortcut", "Scan", "--search", "room" });
    ASSERT_TRUE(options);
    EXPECT_EQ(options->searchText, "room");
    // The requests come out as open, shortcut, url and search item, although the command line
    // named them in another order. The text of --search stays in the options and becomes no
    // request.
    EXPECT_EQ(kit::OutsideRequests::fromOptions(*options),
        (std::vector<kit::OutsideRequest> { { Kind::open, file.string() }, { Kind::shortcut, "Scan" },
            { Kind::url, "QUILLON://migrate" }, { Kind::searchItem, "1_2" } }));
    // A URL with another scheme fails the whole parse, and the message has to name the scheme that
    // is accepted.
    const auto refused = kit::HostOptions::parse(std::vector<std::string> { "quillon", "--url", "file:///etc/passwd" });
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("quillon:"), std::string::npos);
}

} // namespace

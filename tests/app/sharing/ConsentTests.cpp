/*
 * Checks how a computer's address is held, allowed or denied, first through the FileServer and
 * then on the FSResolveNames table alone. The server tests compare each answer with the questions
 * that reached the recording delegate, so a repeated question shows up as an extra call. Analytics
 * and the Brivola recorder are shared by the process, so the test that reads them clears the one
 * first and takes its recorder out of the other at the end.
 */
#include "app/sharing/BrivolaEvents.h"
#include "app/sharing/FSResolveNames.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Joins action and label with a space, so a hit without a label ends in one, as in
// "connectedToComputerAllowed ".
std::vector<std::string> fileServerEvents()
{
    std::vector<std::string> events;
    for (const auto& hit : kit::analytics().recordedHits()) {
        if (hit.category == "fileServer")
            events.push_back(hit.action + " " + hit.label);
    }
    return events;
}

// The recorder stays installed for the whole process until the caller sets another or nullptr.
std::shared_ptr<BrivolaEventRecorder> recordBrivolaEvents()
{
    auto recorder = std::make_shared<BrivolaEventRecorder>();
    setBrivolaEvents(recorder);
    return recorder;
}

} // namespace

TEST(Consent, AsksOnceHoldsUntilAnsweredAndKeepsTheAnswer)
{
    test::SharingFixture sharing("");
    kit::analytics().clearRecordedHits();
    auto brivola = recordBrivolaEvents();
    enum class Act { connect, allow, deny };
    struct Step {
        Act act;
        const char* ip;
        const char* device;
        SharingServer server;
        // Allow and deny steps leave this at its default, and it is not read for them.
        Consent answer; // of a connect
        Calls calls;
    };
    const auto afp = SharingServer::afp;
    const auto smb = SharingServer::smb;
    // The steps share one server and build on each other, so their order matters: the fourth is
    // allowed only because the third answered for that address. The protocol plays no part in the
    // answer, as an allow given after an AFP connect also lets SMB in.
    const Step steps[] = {
        { Act::connect, "10.0.0.1", "", afp, Consent::hold, { "canConnect 10.0.0.1 " } },
        { Act::connect, "10.0.0.1", "PC", smb, Consent::hold, {} }, // held, not asked again
        { Act::allow, "10.0.0.1", "", afp, {}, {} },
        { Act::connect, "10.0.0.1", "", smb, Consent::allow, {} },
        { Act::deny, "10.0.0.1", "", afp, {}, {} },
        { Act::connect, "10.0.0.1", "", afp, Consent::deny, {} },
        { Act::allow, "10.0.0.1", "", afp, {}, {} }, // an answer is replaced only by another answer
        { Act::connect, "10.0.0.1", "", afp, Consent::allow, {} },
        { Act::connect, "10.0.0.2", "WINPC", smb, Consent::hold, { "canConnect 10.0.0.2 WINPC" } },
        { Act::deny, "10.0.0.2", "", afp, {}, {} },
        { Act::connect, "10.0.0.2", "WINPC", smb, Consent::deny, {} },
        { Act::allow, "10.0.0.3", "", afp, {}, {} }, // never seen before
        { Act::connect, "10.0.0.3", "", smb, Consent::allow, {} },
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        // Cleared before each step, so the expected calls are those of that step alone.
        sharing.delegate->clearCalls();
        switch (step.act) {
        case Act::connect:
            EXPECT_EQ(sharing.server->canConnectToIp(step.ip, step.device, step.server), step.answer);
            break;
        case Act::allow:
            sharing.server->allowConnectionToIp(step.ip);
            break;
        case Act::deny:
            sharing.server->denyConnectionToIp(step.ip);
            break;
        }
        EXPECT_EQ(sharing.delegate->calls(), step.calls);
    }
    EXPECT_EQ(fileServerEvents(),
        (Calls { "connectedToComputer AFP", "connectedToComputerAllowed ", "connectedToComputerDenied ",
            "connectedToComputerAllowed ", "connectedToComputer SMB", "connectedToComputerDenied ",
            "connectedToComputerAllowed " }));
    // Brivola hears of the two first connects only, AFP as a Mac and SMB as Windows, and of no
    // answers.
    EXPECT_EQ(brivola->recordedEvents(),
        (std::vector<BrivolaEvents::Event> {
            { "fileServer", "connectedToMac", "" }, { "fileServer", "connectedToWindows", "" } }));
    // The allow itself made this record, with an empty name because none was known for the
    // address.
    EXPECT_EQ(sharing.server->peerNames()->getDictForIp("10.0.0.3"),
        (FSResolveNames::Record { "10.0.0.3", "", FSResolveNames::kAllowed }));
    setBrivolaEvents(nullptr);
}

TEST(Consent, AsksAboutAMacByItsAnnouncedNameAndALaterNameChangesOnlyTheName)
{
    test::SharingFixture sharing("");
    auto announce = [&](const char* name) { return sharing.dnsSd->publish(name, "_afpovertcp._tcp", 548, nullptr); };
    auto nameIs = [&](const char* name) {
        // Announced names arrive through the main run loop, so it has to be turned until the table
        // shows the expected one.
        return kit::RunLoop::main().runUntil(
            [&] { return sharing.server->peerNames()->getNameForIp("127.0.0.1") == name; }, test::kPatience);
    };
    auto first = announce("Anna's Mac");
    ASSERT_TRUE(nameIs("Anna's Mac"));
    EXPECT_EQ(sharing.server->canConnectToIp("127.0.0.1", "", SharingServer::afp), Consent::hold);
    // Lets go of the first announcement before the second is published, so the two names do not
    // compete for 127.0.0.1.
    first.reset();
    auto second = announce("Anna's MacBook");
    ASSERT_TRUE(nameIs("Anna's MacBook"));
    EXPECT_EQ(sharing.server->canConnectToIp("127.0.0.1", "", SharingServer::afp), Consent::hold);
    // One question for two connects, under the name known at the time: the new name did not make
    // the server ask again.
    EXPECT_EQ(sharing.delegate->calls(), (Calls { "canConnect 127.0.0.1 Anna's Mac" }));
    EXPECT_EQ(sharing.server->peerNames()->getDictForIp("127.0.0.1")->status, FSResolveNames::kAsked);
}

TEST(Consent, TheTableKeepsOneRecordPerAddress)
{
    FSResolveNames names(nullptr);
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* ip;
        // Empty when the step must leave no record for the address.
        std::optional<FSResolveNames::Record> record;
    };
    const Step steps[] = {
        { "asking creates the record", [&] { EXPECT_EQ(names.canConnectToIp("10.1.1.1"), 0); }, "10.1.1.1",
            FSResolveNames::Record { "10.1.1.1", "", 0 } },
        { "asking again answers 0 again", [&] { EXPECT_EQ(names.canConnectToIp("10.1.1.1"), 0); }, "10.1.1.1",
            FSResolveNames::Record { "10.1.1.1", "", 0 } },
        { "a status for an unknown address does nothing", [&] { names.setStatusForIp("10.1.1.2", 1); }, "10.1.1.2",
            std::nullopt },
        { "the IPv6 placeholder is ignored", [&] { names.addPairWithIp("0.0.0.0", "Mac"); }, "0.0.0.0", std::nullopt },
        { "a name for a known address", [&] { names.addPairWithIp("10.1.1.1", "Mac"); }, "10.1.1.1",
            FSResolveNames::Record { "10.1.1.1", "Mac", 0 } },
        { "asked", [&] { names.setStatusForIp("10.1.1.1", 1); }, "10.1.1.1",
            FSResolveNames::Record { "10.1.1.1", "Mac", 1 } },
        { "a new name keeps the status", [&] { names.addPairWithIp("10.1.1.1", "Mac 2"); }, "10.1.1.1",
            FSResolveNames::Record { "10.1.1.1", "Mac 2", 1 } },
        { "denying an unknown address", [&] { names.denyConnectionToIp("10.1.1.4"); }, "10.1.1.4",
            FSResolveNames::Record { "10.1.1.4", "", 3 } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(names.getDictForIp(step.ip), step.record);
    }
}

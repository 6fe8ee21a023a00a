/*
 * Checks publishing, browsing and resolving of network services, with the Avahi implementation and
 * with the fake that other code can be tested against. Each call returns a handle and reports
 * later through a handler, so a test collects the answers in Reports and waits until the expected
 * number has come. The handles are kept in locals because giving one up ends its work, as
 * resetting a publication shows. The Avahi tests run once without a daemon and once with a private
 * one, which is skipped where that daemon cannot run.
 */
#include "kit/net/AvahiDnsSd.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"
#include "tests/support/net/AvahiTestDaemon.h"
#include "tests/support/net/ChildProcess.h"
#include "tests/support/net/FakeDnsSd.h"

#include <gtest/gtest.h>

namespace {

using kit::net::DnsSd;
using kit::net::DnsSdResolved;
using kit::net::DnsSdService;

// What one publication, browse and resolve reported.
struct Reports {
    // One entry for each answer to a publication: nullopt when it succeeded, otherwise the error
    // that refused it.
    std::vector<std::optional<kit::Error>> outcomes;
    std::vector<DnsSdService> found;
    std::vector<DnsSdService> removed;
    std::vector<kit::Expected<DnsSdResolved>> resolved;

    // This handler and those below keep a pointer to the object. The tests declare Reports ahead
    // of the handles, so it is destroyed after them.
    DnsSd::PublishHandler onOutcome()
    {
        return [this](const auto& refusal) { outcomes.push_back(refusal); };
    }
    DnsSd::BrowseHandler onFound()
    {
        return [this](const auto& service) { found.push_back(service); };
    }
    DnsSd::BrowseHandler onRemoved()
    {
        return [this](const auto& service) { removed.push_back(service); };
    }
    DnsSd::ResolveHandler onResolved()
    {
        return [this](const auto& result) { resolved.push_back(result); };
    }
};

} // namespace

TEST(AvahiDnsSd, WithoutDaemonPublishingFailsOnceAndNothingElseBreaks)
{
    // Has to come before AvahiDnsSd is built, which would otherwise look for its daemon on another
    // bus.
    test::privateSystemBusAddress(); // nothing listens there
    test::LogCapture log;
    kit::net::AvahiDnsSd dnsSd;
    EXPECT_FALSE(dnsSd.isConnected());
    Reports reports;
    auto browse = dnsSd.browse("_afpovertcp._tcp.", reports.onFound(), reports.onRemoved());
    auto first = dnsSd.publish("Quillon", "_afpovertcp._tcp.", 548, reports.onOutcome());
    auto second = dnsSd.publish("Quillon", "_afpovertcp._tcp.", 548, reports.onOutcome());
    auto resolve = dnsSd.resolve({ "Peer", "_afpovertcp._tcp", "local" }, reports.onResolved());
    // Both publications and the resolve must answer, each with an error. The browse has no handler
    // for errors and simply finds nothing.
    ASSERT_TRUE(test::waitFor([&] { return reports.outcomes.size() == 2 && reports.resolved.size() == 1; }));
    for (const auto& outcome : reports.outcomes)
        EXPECT_TRUE(outcome.has_value());
    EXPECT_FALSE(reports.resolved[0].has_value());
    EXPECT_TRUE(reports.found.empty());
    // Four calls fail for the same reason, yet the log gets a single line.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("DNS-SD"));
}

TEST(AvahiDnsSd, PublishesToAndFindsPeersOfARealDaemon)
{
    test::AvahiTestDaemon daemon;
    if (!daemon.running())
        GTEST_SKIP() << "no private avahi-daemon here: " << daemon.problem();
    kit::net::AvahiDnsSd dnsSd;
    ASSERT_TRUE(dnsSd.isConnected());

    Reports reports;
    auto publication = dnsSd.publish("Quillon Test", "_afpovertcp._tcp.", 54321, reports.onOutcome());
    ASSERT_TRUE(test::waitFor([&] { return !reports.outcomes.empty(); }));
    ASSERT_EQ(reports.outcomes[0], std::nullopt);
    // The limit of ten seconds keeps readAll from waiting for ever on a browser that does not end
    // by itself.
    test::ChildProcess browser(test::AvahiTestDaemon::onBus("timeout 10 avahi-browse -rpt _afpovertcp._tcp"));
    const auto listing = browser.readAll();
    EXPECT_NE(listing.find("Quillon\\032Test"), std::string::npos) << listing; // as avahi-browse escapes the space
    // The output separates its fields with semicolons, so including them matches the whole port
    // and not a part of a longer number.
    EXPECT_NE(listing.find(";54321;"), std::string::npos) << listing;

    // exec puts avahi-publish in the place of the shell, so no shell stays between this object and
    // the publisher.
    test::ChildProcess peer(
        test::AvahiTestDaemon::onBus("exec avahi-publish -s 'Peer Mac' _afpovertcp._tcp 5480 >/dev/null 2>&1"));
    auto browse = dnsSd.browse("_afpovertcp._tcp", reports.onFound(), reports.onRemoved());
    const DnsSdService peerService { "Peer Mac", "_afpovertcp._tcp", "local" };
    // The test's own service is still published and may be found as well, so the peer is looked
    // for in the whole list and not expected at a fixed place.
    ASSERT_TRUE(test::waitFor(
        [&] { return std::find(reports.found.begin(), reports.found.end(), peerService) != reports.found.end(); }));
    auto resolve = dnsSd.resolve(peerService, reports.onResolved());
    ASSERT_TRUE(test::waitFor([&] { return !reports.resolved.empty(); }));
    ASSERT_TRUE(reports.resolved[0].has_value()) << reports.resolved[0].error().message;
    EXPECT_EQ(reports.resolved[0]->port, 5480);
    EXPECT_EQ(reports.resolved[0]->ipv4Addresses, std::vector<std::string> { "10.77.0.1" });

    publication.reset();
    // The peer still holds this name, so the refusal comes from the network and not from a
    // publication of this process, which was given up just before.
    auto again = dnsSd.publish("Peer Mac", "_afpovertcp._tcp", 1, reports.onOutcome());
    // Resetting the first publication must add no outcome: the second entry is the answer to this
    // call.
    ASSERT_TRUE(test::waitFor([&] { return reports.outcomes.size() == 2; }));
    EXPECT_TRUE(reports.outcomes[1].has_value()) << "a name another host holds collides";
}

TEST(FakeDnsSd, BehavesLikeTheDaemonForItsOwnServices)
{
    test::FakeDnsSd dnsSd;
    Reports reports;
    auto browse = dnsSd.browse("_afpovertcp._tcp.", reports.onFound(), reports.onRemoved());
    auto publication = dnsSd.publish("Quillon", "_afpovertcp._tcp.", 548, reports.onOutcome());
    // The same name and type as above. Neither the missing dot at the end of the type nor the
    // other port makes it a different service, so it is refused.
    auto duplicate = dnsSd.publish("Quillon", "_afpovertcp._tcp", 549, reports.onOutcome());
    // Found services carry the type without the final dot, even though it was published and
    // browsed with one.
    const DnsSdService service { "Quillon", "_afpovertcp._tcp", "local" };
    auto resolve = dnsSd.resolve(service, reports.onResolved());
    ASSERT_TRUE(test::waitFor(
        [&] { return reports.outcomes.size() == 2 && reports.found.size() == 1 && reports.resolved.size() == 1; }));
    EXPECT_EQ(reports.outcomes[0], std::nullopt);
    EXPECT_TRUE(reports.outcomes[1].has_value());
    EXPECT_EQ(reports.found[0], service);
    ASSERT_TRUE(reports.resolved[0].has_value());
    // The port of the first publication: the refused duplicate with 549 has not replaced it.
    EXPECT_EQ(reports.resolved[0]->port, 548);
    // Giving up the handle withdraws the service, which the browse still running must report as
    // removed.
    publication.reset();
    ASSERT_TRUE(test::waitFor([&] { return reports.removed.size() == 1; }));
    // From here on publishing is refused even for a name nobody holds, as it is without a real
    // daemon.
    dnsSd.setDaemonRunning(false);
    auto refused = dnsSd.publish("Other", "_afpovertcp._tcp", 1, reports.onOutcome());
    ASSERT_TRUE(test::waitFor([&] { return reports.outcomes.size() == 3; }));
    EXPECT_TRUE(reports.outcomes[2].has_value());
}

/*
 * Checks which observers a kit::NotificationCenter calls, in what order and on which thread, and
 * what happens when observers are removed during a post. Callbacks run before post returns, so
 * results are compared directly after it.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/SerialQueue.h"

#include <gtest/gtest.h>
#include <thread>

TEST(NotificationCenter, DeliversByNameAndSenderInOrder)
{
    kit::NotificationCenter center;
    int sender = 0;
    int otherSender = 0;
    std::vector<std::string> received;
    // A null sender matches posts from any sender, and an empty name further down matches any
    // name. Matching observers are called in the order they were added.
    center.addObserver("changed", nullptr,
        [&](const kit::Notification& n) { received.push_back("any:" + *n.userInfo.find("k")->string()); });
    center.addObserver("changed", &sender, [&](const kit::Notification&) { received.push_back("sender"); });
    center.addObserver("", nullptr, [&](const kit::Notification& n) { received.push_back("all:" + n.name); });
    center.addObserver("other", nullptr, [&](const kit::Notification&) { received.push_back("other"); });

    center.post("changed", &sender, kit::Value::Dictionary { { "k", "v" } });
    EXPECT_EQ(received, (std::vector<std::string> { "any:v", "sender", "all:changed" }));
    received.clear();
    center.post("changed", &otherSender, kit::Value::Dictionary { { "k", "w" } });
    EXPECT_EQ(received, (std::vector<std::string> { "any:w", "all:changed" }));
}

TEST(NotificationCenter, DeliversOnPostingThread)
{
    kit::NotificationCenter center;
    std::thread::id deliveredOn;
    std::thread::id postedOn;
    center.addObserver("ping", nullptr, [&](const kit::Notification&) { deliveredOn = std::this_thread::get_id(); });
    kit::SerialQueue queue("poster");
    // dispatchSync returns after the block has run, so both thread ids can be read here without a
    // lock.
    queue.dispatchSync([&] {
        postedOn = std::this_thread::get_id();
        center.post("ping");
    });
    EXPECT_EQ(deliveredOn, postedOn);
    EXPECT_NE(deliveredOn, std::this_thread::get_id());
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalledAndSelfRemovalIsSafe)
{
    kit::NotificationCenter center;
    std::vector<std::string> calls;
    kit::NotificationCenter::ObserverId second = 0;
    kit::NotificationCenter::ObserverId self = 0;
    auto state = std::make_shared<std::string>("alive");
    // The ids are captured by reference because they are assigned after this closure is made;
    // state is copied so that the closure owns a share of it.
    self = center.addObserver("n", nullptr, [&, state](const kit::Notification&) {
        center.removeObserver(self);
        center.removeObserver(second);
        calls.push_back("first saw " + *state); // still alive: the call holds the observer
    });
    second = center.addObserver("n", nullptr, [&](const kit::Notification&) { calls.push_back("second"); });
    std::weak_ptr<std::string> weak = state;
    // Leaves the observer's closure as the only owner, so weak tells whether the closure still
    // exists.
    state.reset();
    center.post("n");
    // Both observers are gone by now, so this post adds no call.
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string> { "first saw alive" }));
    EXPECT_TRUE(weak.expired());
}

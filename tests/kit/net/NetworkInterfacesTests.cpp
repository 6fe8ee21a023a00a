/*
 * Checks that the IPv4 interface list contains the loopback under its usual name, without a
 * broadcast address, and that each listed address has three dots.
 */
#include "kit/net/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(NetworkInterfaces, ListsTheLoopbackWithItsAddress)
{
    const auto interfaces = kit::net::ipv4Interfaces();
    const auto loopback = std::find_if(
        interfaces.begin(), interfaces.end(), [](const auto& entry) { return entry.address == "127.0.0.1"; });
    // Stops here when nothing matched, before the iterator is dereferenced.
    ASSERT_NE(loopback, interfaces.end());
    EXPECT_EQ(loopback->name, "lo");
    EXPECT_EQ(loopback->broadcast, "");
    for (const auto& entry : interfaces)
        EXPECT_EQ(std::count(entry.address.begin(), entry.address.end(), '.'), 3) << entry.name;
}

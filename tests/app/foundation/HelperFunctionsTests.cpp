/*
 * Exercises independent helpers that fit rectangles, write byte sizes, digest text, pick a network
 * address, mark files for backup tools and trim paths. Tables of inputs drive the functions whose
 * results depend on their arguments alone. The address test replaces the interface list and the
 * name mapping, which belong to the whole process, and has to put both back before another test
 * asks for the real list.
 */
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/InterfaceAddresses.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/xattr.h>

TEST(HelperFunctions, FitsAspectIntoBox)
{
    struct Case {
        kit::Rect rect;
        kit::Rect max;
        kit::Rect fitted;
    };
    // The rectangle's own origin is ignored: 4 × 3 in the 120 × 120 box at (10, 20) grows 30 times
    // to 120 × 90, and half of the spare 30 puts y at 35. A rectangle of zero size takes the box's
    // width and no height. 3 × 1 becomes 100 × 33.33 at y 33.33; the whole points around it run
    // from 33 to 67, so the height is 34.
    const Case cases[] = {
        { kit::Rect::make(0, 0, 200, 100), kit::Rect::make(0, 0, 100, 100), kit::Rect::make(0, 25, 100, 50) },
        { kit::Rect::make(0, 0, 100, 200), kit::Rect::make(0, 0, 100, 100), kit::Rect::make(25, 0, 50, 100) },
        { kit::Rect::make(0, 0, 0, 0), kit::Rect::make(0, 0, 100, 100), kit::Rect::make(0, 0, 100, 0) },
        { kit::Rect::make(5, 5, 4, 3), kit::Rect::make(10, 20, 120, 120), kit::Rect::make(10, 35, 120, 90) },
        // 100 × 30 into 100 × 100 leaves 35 on either side; made integral it grows to whole points.
        { kit::Rect::make(0, 0, 3, 1), kit::Rect::make(0, 0, 100, 100), kit::Rect::make(0, 33, 100, 34) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rect.size.width) + "x" + ::testing::PrintToString(c.rect.size.height));
        EXPECT_EQ(HelperFunctions::aspectFittedRect(c.rect, c.max), c.fitted);
    }
}

TEST(HelperFunctions, WritesByteSizes)
{
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // A larger unit is used only above 1024 of the smaller one, so 1024 stays in bytes and 1025 is
    // written as 1.00 KB. TB is the last unit, and beyond it the number just grows: 2^60 / 2^40 is
    // 1048576. The largest value, one below 2^64, rounds to 16777216.00.
    const Case cases[] = {
        { 0, "0 bytes" },
        { 1024, "1024 bytes" },
        { 1025, "1.00 KB" },
        { 1048576, "1024.00 KB" },
        { 1048577, "1.00 MB" },
        { 1536 * 1024 * 1024ull, "1.50 GB" },
        { 1ull << 40, "1024.00 GB" },
        { 1ull << 60, "1048576.00 TB" },
        { UINT64_MAX, "16777216.00 TB" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(HelperFunctions::convertByteSizeToString(c.bytes), c.text);
    }
}

TEST(HelperFunctions, DigestsTextUpToItsFirstZeroByte)
{
    struct Case {
        std::string_view text;
        const char* digest;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length of a literal. "abc\0def" therefore arrives as seven
    // bytes, yet has to give the digest of "abc".
    const Case cases[] = {
        { ""sv, "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc"sv, "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest"sv, "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abc\0def"sv, "900150983cd24fb0d6963f7d28e17f72" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest);
        EXPECT_EQ(HelperFunctions::getMD5FromString(c.text), c.digest);
    }
}

TEST(HelperFunctions, FindsTheWiFiAddressInTheInterfaceList)
{
    struct Case {
        const char* name;
        std::optional<std::vector<InterfaceAddress>> list;
        std::string address;
    };
    // A wired address is used only when no Wi-Fi name matches, and loopback or docker0 does not
    // count as a wire. Among matching names the later entry wins: bridge100 replaces wlan0, while
    // the eth0 after it changes nothing. A failed listing gives the same empty answer as a list
    // with no match.
    const Case cases[] = {
        { "listing failed", std::nullopt, "" },
        { "loopback only", std::vector<InterfaceAddress> { { "lo", "127.0.0.1", "255.0.0.0" } }, "" },
        { "no Wi-Fi: the wire",
            std::vector<InterfaceAddress> { { "lo", "127.0.0.1", "255.0.0.0" }, { "eth0", "10.0.0.2", "255.0.0.0" } },
            "10.0.0.2" },
        { "no Wi-Fi: a predictably named wire",
            std::vector<InterfaceAddress> {
                { "docker0", "172.17.0.1", "255.255.0.0" }, { "enp0s31f6", "10.0.0.3", "255.0.0.0" } },
            "10.0.0.3" },
        { "Wi-Fi before the wire",
            std::vector<InterfaceAddress> {
                { "wlan0", "192.168.1.20", "255.255.255.0" }, { "eth0", "10.0.0.2", "255.0.0.0" } },
            "192.168.1.20" },
        { "wireless interface",
            std::vector<InterfaceAddress> {
                { "lo", "127.0.0.1", "255.0.0.0" }, { "wlp3s0", "192.168.1.20", "255.255.255.0" } },
            "192.168.1.20" },
        { "last match wins",
            std::vector<InterfaceAddress> { { "wlan0", "192.168.1.20", "255.255.255.0" },
                { "bridge100", "172.20.10.1", "255.255.255.240" }, { "eth0", "10.0.0.2", "255.0.0.0" } },
            "172.20.10.1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source refers to a case in this test's table, so it has to be replaced before the
        // test ends.
        InterfaceAddresses::setListSource([&] { return c.list; });
        EXPECT_EQ(HelperFunctions::getIPAddress(), c.address);
    }

    // The capture starts after the table, so that only the lines of the next lookup are compared.
    test::LogCapture log;
    // With en0 mapped to eth0 alone, eth0 is chosen although wlan0 comes later in the list.
    InterfaceAddresses::setNameMapping({ { "en0", { "eth0" } } });
    InterfaceAddresses::setListSource([] {
        return std::optional(std::vector<InterfaceAddress> {
            { "eth0", "10.0.0.2", "255.0.0.0" }, { "wlan0", "192.168.1.20", "255.255.255.0" } });
    });
    EXPECT_EQ(HelperFunctions::getIPAddress(), "10.0.0.2");
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "address: 10.0.0.2", "netmask: 255.0.0.0" }));

    InterfaceAddresses::setNameMapping(InterfaceAddresses::defaultNameMapping());
    // An empty function brings back the system's own listing, which the next test reads.
    InterfaceAddresses::setListSource({});
}

TEST(HelperFunctions, SystemInterfaceListHasLoopback)
{
    auto list = InterfaceAddresses::list();
    ASSERT_TRUE(list);
    // Other interfaces differ between machines, so the test looks for the loopback address
    // anywhere in the list and ignores the rest.
    EXPECT_NE(std::find_if(list->begin(), list->end(),
                  [](const InterfaceAddress& entry) { return entry.address == "127.0.0.1"; }),
        list->end());
}

TEST(HelperFunctions, MarksItemsAsExcludedFromBackups)
{
    test::TempHome home;
    const auto file = home.path() / "Sample.qlf";
    // The stream is a temporary that closes at the end of the statement, so the file is written
    // before it is marked.
    std::ofstream(file) << "sample";

    EXPECT_TRUE(HelperFunctions::addSkipBackupAttributeToItemAtPath(file.string()));
    char value[16] = {};
    const auto length = ::getxattr(file.c_str(), "user.xdg.robots.backup", value, sizeof value);
    // getxattr returns the length without a closing zero, or -1 on failure. The guard turns a
    // failure into an empty string, which fails the comparison and avoids a negative length.
    EXPECT_EQ(std::string(value, length > 0 ? length : 0), "false");

    EXPECT_TRUE(HelperFunctions::addSkipBackupAttributeToItemAtPath(home.path().string()));
    EXPECT_FALSE(HelperFunctions::addSkipBackupAttributeToItemAtPath((home.path() / "missing").string()));
}

TEST(HelperFunctions, TrimsPaths)
{
    struct Case {
        const char* path;
        const char* clipped;
        const char* withoutFirst;
    };
    // Clipping touches only the ends and leaves the double slash in "Local//Kitchen". For removal
    // a leading slash is a component of its own, so "/Local" loses just the slash while "Local"
    // loses everything.
    const Case cases[] = {
        { "/Local/Kitchen/", "Local/Kitchen", "Local/Kitchen" },
        { "Local/Kitchen/Plan.qlf", "Local/Kitchen/Plan.qlf", "Kitchen/Plan.qlf" },
        { "/", "", "" },
        { "", "", "" },
        { "//", "", "" },
        { "Local", "Local", "" },
        { "/Local", "Local", "Local" },
        { "Local//Kitchen", "Local//Kitchen", "Kitchen" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(HelperFunctions::clipFirstAndLastSlashFromPath(c.path), c.clipped);
        EXPECT_EQ(HelperFunctions::removeFirstPathComponent(c.path), c.withoutFirst);
    }
}

#include "kit/foundation/LogWatcher.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>

// LeakSanitizer reads this before main: the suppressions of system libraries' process-lifetime
// caches, also when a test binary is started by hand rather than through CTest.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QUILLON_SOURCE_TREE "/tests/lsan.supp:print_suppressions=0";
}

int main(int argc, char** argv)
{
    // CTest sets both; these defaults serve a test binary started by hand.
    setenv("QUILLON_RESOURCES", QUILLON_BUILD_RESOURCES, 0);
    setenv("QUILLON_SOURCE_DIR", QUILLON_SOURCE_TREE, 0);
    // Without a session bus, SDL's video start would have libdbus try to launch one for the X
    // display; where dbus-launch is not installed, that failed attempt leaks its read buffer.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    // A frame the compositor could not draw is a fault of whatever it drew: it fails the test that
    // drew it, whichever log sink the test reads. The prefix is the compositor's own line.
    kit::setLogWatcher([](kit::LogLevel, std::string_view line) {
        if (line.starts_with("compositor: drawing failed"))
            ADD_FAILURE() << line;
    });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

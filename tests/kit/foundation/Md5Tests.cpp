#include "kit/foundation/Md5.h"

#include "kit/foundation/ThreadPool.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(Md5, MatchesReferenceVectors)
{
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::md5Hex(c.text), c.digest);
    }
    const std::vector<std::uint8_t> bytes { 'a', 'b', 'c' };
    EXPECT_EQ(kit::md5Hex(bytes), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, ADigestTakenByWorkThatRunsWhileTheProcessExitsIsStillRight)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Work left on the shared pool runs when the pool is joined at exit, after the exit
            // handlers registered later than the pool have run; the digest library's own must not
            // have taken its state away by then.
            static std::atomic<bool> exiting = false;
            kit::ThreadPool& pool = kit::globalQueue();
            std::atexit([] {
                exiting = true;
                exiting.notify_all();
            });
            kit::md5Hex("first use after the pool");
            pool.dispatch([] {
                exiting.wait(false);
                std::_Exit(kit::md5Hex("abc") == "900150983cd24fb0d6963f7d28e17f72" ? 0 : 5);
            });
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

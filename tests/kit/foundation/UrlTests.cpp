/*
 * Pins how kit splits URLs, turns file paths into file URLs and back, and decodes query strings.
 * Text that is no URL, or a URL that names no file, gives an empty optional, while broken percent
 * escapes stay as they were written.
 */
#include "kit/foundation/Url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, SplitsSchemeHostPathAndQuery)
{
    struct Case {
        const char* text;
        std::optional<kit::Url> expected;
    };
    // The scheme is lowered, user, port and fragment are dropped, and escapes in the path stay
    // encoded. Without "//" the host is empty and the rest is path, as for mailto.
    const Case cases[] = {
        { "file:///home/ana/My%20plan.qlf", kit::Url { "file", "", "/home/ana/My%20plan.qlf", "" } },
        { "quillon://rebuildlocalstructure", kit::Url { "quillon", "rebuildlocalstructure", "", "" } },
        { "HTTPS://user@example.org:8443/a/b?x=1&y=2#top", kit::Url { "https", "example.org", "/a/b", "x=1&y=2" } },
        { "mailto:ana@example.org", kit::Url { "mailto", "", "ana@example.org", "" } },
        { "/home/ana/plan.qlf", std::nullopt },
        { "://nothing", std::nullopt },
        { "1abc://host", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::Url::parse(c.text), c.expected);
    }
}

TEST(Url, FilePathsSurviveTheRoundTripThroughAFileUrl)
{
    // A raw '#' or '?' would end the path and a raw '%' would start an escape, so the URL must
    // encode all three.
    for (const char* path : { "/tmp/plain.qlf", "/tmp/Room plan 100%.qlf", "/tmp/Küche #2?.png" }) {
        SCOPED_TRACE(path);
        const std::string url = kit::fileUrlWithPath(path);
        EXPECT_EQ(url.rfind("file:///", 0), 0u);
        EXPECT_EQ(url.find(' '), std::string::npos);
        EXPECT_EQ(kit::filePathFromUrl(url), path);
    }
    EXPECT_EQ(kit::filePathFromUrl("quillon://migrate"), std::nullopt);
}

TEST(Url, DecodesQueryItemsAndKeepsBrokenEscapes)
{
    using Items = std::vector<std::pair<std::string, std::string>>;
    // The empty item between "&&" is skipped, while "flag" without '=' is kept with an empty
    // value.
    EXPECT_EQ(kit::queryItems("a=1&b=two+words&c=%C3%BC&&flag&d=50%"),
        (Items { { "a", "1" }, { "b", "two words" }, { "c", "ü" }, { "flag", "" }, { "d", "50%" } }));
    EXPECT_EQ(kit::percentDecoded("%zz%4"), "%zz%4");
    // Plus means a space in query items only, not in plain percent decoding.
    EXPECT_EQ(kit::percentDecoded("a+b"), "a+b");
}

} // namespace

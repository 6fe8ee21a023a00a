/*
 * Runs the layering check on the real source tree, on a fixture tree with one forbidden include,
 * and on small tables written in place. The first two share the project's own table, read through
 * `projectTable`, which also fails the calling test if that table has mistakes.
 */
#include "tests/layering/LayeringCheck.h"

#include "tests/support/Files.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// An unset variable gives an empty path, which makes later paths relative to the working
// directory.
std::filesystem::path sourceTree()
{
    const char* tree = std::getenv("QUILLON_SOURCE_DIR");
    return tree ? tree : "";
}

test::LayerTable projectTable()
{
    std::vector<std::string> problems;
    const auto table = test::parseLayerTable(test::readFile(sourceTree() / "tests/layering/layers.txt"), problems);
    EXPECT_THAT(problems, IsEmpty());
    return table;
}

TEST(Layering, EveryIncludeUnderKitAndAppPointsDown)
{
    const auto table = projectTable();
    // Proves the table was really read: a missing file reads as empty text, which parses without
    // problems, and a missing tree has no includes to complain about.
    EXPECT_TRUE(table.rows.contains("app/model"));
    EXPECT_THAT(test::layeringProblems(sourceTree(), table), IsEmpty());
}

TEST(Layering, OneUpwardIncludeFailsTheCheck)
{
    // The fixture folder takes the place of the root, so its files are matched as kit/... against
    // the project's rows.
    const auto problems = test::layeringProblems(sourceTree() / "tests/fixtures/layering/upward", projectTable());
    EXPECT_THAT(problems,
        ElementsAre(HasSubstr("kit/foundation/Clock.h:4: kit/foundation may not include kit/graphics/Shape.h")));
}

TEST(Layering, TableMistakesAreReported)
{
    struct Case {
        const char* name;
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        { "cycle on one level", "kit/a: kit/b\nkit/b: kit/a\n", "cycle" },
        { "name without a row", "kit/a: kit/missing\n", "kit/missing is named but has no row" },
        { "row given twice", "kit/a:\nkit/a:\n", "kit/a is given twice" },
        { "malformed line", "kit/a kit/b\n", "line 1: expected" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        (void)test::parseLayerTable(c.text, problems);
        // ElementsAre with one matcher also demands that the mistake causes no second message.
        EXPECT_THAT(problems, ElementsAre(HasSubstr(c.problem)));
    }

    std::vector<std::string> problems;
    const auto table = test::parseLayerTable("low:\nlower = low\nhigh: lower # a group\n", problems);
    EXPECT_THAT(problems, IsEmpty());
    // The row holds the group's member, not the name "lower".
    EXPECT_EQ(table.rows.at("high"), std::set<std::string> { "low" });
}

} // namespace

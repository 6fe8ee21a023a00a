/*
 * Pins the order in which a writer's immediate and queued writes reach the file. The tests write
 * short numbered documents into a temporary home and read the file back, so the number found tells
 * which write landed last. Queued writes answer through a callback, awaited by turning the main
 * run loop.
 */
#include "app/library/CatalogueFileWriter.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

std::string catalogueNumber(std::size_t number)
{
    return "<XML>" + std::to_string(number) + "</XML>";
}

} // namespace

// Whichever way each write went, queued or at once, the file ends with the bytes asked last.
TEST(CatalogueFileWriter, LastBytesAskedWinWhicheverWayEachWent)
{
    struct Case {
        const char* name;
        std::vector<bool> queued;
    };
    const Case cases[] = {
        { "queued, then at once", { true, false } },
        { "at once, then queued", { false, true } },
        { "queued three times", { true, true, true } },
        { "queued, at once, queued", { true, false, true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const auto path = home.path() / "Files.xml";
        CatalogueFileWriter writer(path.string());
        std::size_t answered = 0;
        std::size_t asked = 0;
        // The index is also the content: "queued, at once, queued" writes 0, 1 and 2, and the file
        // must end with 2.
        for (std::size_t index = 0; index < c.queued.size(); ++index) {
            if (!c.queued[index]) {
                ASSERT_TRUE(writer.write(catalogueNumber(index)));
                continue;
            }
            ++asked;
            writer.writeLater(catalogueNumber(index), [&](const kit::Expected<void>& result) {
                EXPECT_TRUE(result);
                ++answered;
            });
        }
        // Each queued write must be answered, even one that a later write has overtaken. The
        // callbacks refer to locals of this loop, so they have to run before the iteration ends.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answered == asked; }, test::kPatience));
        EXPECT_EQ(contents(path), catalogueNumber(c.queued.size() - 1));
    }
}

TEST(CatalogueFileWriter, QueuedBytesLandBeforeTheWriterGoes)
{
    test::TempHome home;
    const auto path = home.path() / "Files.xml";
    {
        CatalogueFileWriter writer(path.string());
        writer.writeLater(catalogueNumber(1), [](const kit::Expected<void>&) {});
    }
    // The run loop is never turned here, so the bytes must be on disk by the time the destructor
    // returns.
    EXPECT_EQ(contents(path), catalogueNumber(1));
}

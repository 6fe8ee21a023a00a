/*
 * Checks that the holders of default styles fill in missing preferences when they are built and
 * leave stored ones alone. The tests work in a temporary home, construct the holders, then compare
 * both their getters and the stored keys. The locale decides the unit for lines, so it has to be
 * set before a holder is constructed. The last test covers the shared container that hands out the
 * holders.
 */
#include "app/drawing/DefaultDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// The value can be a number or a bool, as in 3 or false.
struct StoredKey {
    const char* key;
    kit::Value value;
};

// Fetches the defaults anew on each call, so it reads what the holders stored, not what they keep
// in memory.
void expectStored(const std::vector<StoredKey>& keys)
{
    auto defaults = kit::UserDefaults::standard();
    for (const auto& entry : keys) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(defaults->objectForKey(entry.key), entry.value);
    }
}

} // namespace

TEST(StyleDefaults, FirstStartWritesEveryKeyWithTheLocalesUnit)
{
    struct Case {
        const char* locale;
        std::int64_t lineUnit;
    };
    // Only the line's unit differs between the two locales; the arc's stays 0 in both.
    const Case cases[] = { { "de_DE.UTF-8", 1 }, { "en_US.UTF-8", 5 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // A new home for each round. Otherwise the second locale would find the unit stored by the
        // first, and stored values are kept.
        test::TempHome home;
        test::ScopedEnvironment locale("LC_ALL", c.locale);

        DefaultLineDrawObject line;
        DefaultArcDrawObject arc;
        DefaultLabelDrawObject label;
        DefaultImageDrawObject picture;

        EXPECT_EQ(line.shapeColor(), 3);
        EXPECT_EQ(line.lineShape(), 0);
        EXPECT_EQ(line.metricIndex(), c.lineUnit);
        EXPECT_EQ(arc.shapeColor(), 1);
        EXPECT_EQ(arc.metricIndex(), 0);
        EXPECT_EQ(label.shapeColor(), 4);
        EXPECT_EQ(label.frameType(), 1);
        EXPECT_EQ(label.frameColor(), 2);
        EXPECT_EQ(picture.shapeColor(), 4);
        EXPECT_EQ(picture.frameType(), 1);
        EXPECT_EQ(picture.contentType(), 1);
        EXPECT_FALSE(picture.canBeInFront());
        // The label's font keys are checked only here, with no getter call above.
        expectStored({
            { "defaultQLArrowColor", 3 },
            { "defaultQLArrowShape", 0 },
            { "defaultQLArrowMetricIndex", c.lineUnit },
            { "defaultQLArcColor", 1 },
            { "defaultQLArcShape", 0 },
            { "defaultQLArcMetricIndex", 0 },
            { "defaultQLLabelColor", 4 },
            { "defaultQLLabelShape", 1 },
            { "defaultQLLabelFrameColor", 2 },
            { "defaultQLLabelFontType", 0 },
            { "defaultQLLabelFontMode", 0 },
            { "defaultQLImageColor", 4 },
            { "defaultQLImageShape", 1 },
            { "defaultQLImageContentType", 1 },
            { "defaultQLImageCanBeInFront", false },
        });
    }
}

TEST(StyleDefaults, StoredChoicesAreNeverOverwritten)
{
    test::TempHome home;
    test::ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    auto defaults = kit::UserDefaults::standard();
    // The stored values differ from what a first start would write, such as 6 against 3 for the
    // colour or 9 against 5 for the unit in this locale, so an overwritten key would show.
    defaults->setInteger("defaultQLArrowColor", 6);
    defaults->setInteger("defaultQLArrowMetricIndex", 9);
    defaults->setInteger("defaultQLLabelFontType", 2);
    defaults->setBool("defaultQLImageCanBeInFront", true);

    DefaultLineDrawObject line;
    DefaultLabelDrawObject label;
    DefaultImageDrawObject picture;

    EXPECT_EQ(line.shapeColor(), 6);
    EXPECT_EQ(line.metricIndex(), 9);
    EXPECT_EQ(label.labelFontType(), 2);
    EXPECT_TRUE(picture.canBeInFront());
    // The line's shape was not stored beforehand and must appear as 0: missing keys are filled in
    // one by one, even next to stored ones.
    expectStored({ { "defaultQLArrowColor", 6 }, { "defaultQLArrowMetricIndex", 9 }, { "defaultQLArrowShape", 0 },
        { "defaultQLLabelFontType", 2 }, { "defaultQLImageCanBeInFront", true } });
}

TEST(StyleDefaults, ContainerKeepsOneHolderPerKind)
{
    test::TempHome home;
    auto& container = StaticDataContainer::shared();
    auto& line = container.defaultLineDrawObject();
    line.setShapeColor(7);
    // Same address, not merely equal content, so a change made through one reference is seen by
    // later callers.
    EXPECT_EQ(&container.defaultLineDrawObject(), &line);
    EXPECT_EQ(container.defaultLineDrawObject().shapeColor(), 7);
    // The holders have different types, so both pointers are cast to the common base to be
    // comparable.
    EXPECT_NE(static_cast<DefaultDrawObject*>(&container.defaultArcDrawObject()),
        static_cast<DefaultDrawObject*>(&container.defaultImageDrawObject()));
}

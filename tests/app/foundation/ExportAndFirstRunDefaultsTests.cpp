/*
 * Checks how the stored export quality becomes an image scale factor, and which values the
 * first-run routine stores. Both tests open a temporary home before asking for the standard
 * defaults. The container is shared by the whole process, so its factor has to follow the store
 * and not a remembered value.
 */
#include "app/foundation/FoundationFirstRunDefaults.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

TEST(ExportFactor, FollowsTheStoredQuality)
{
    test::TempHome home;
    auto& container = StaticDataContainer::shared();
    auto defaults = kit::UserDefaults::standard();

    // Reading the factor before anything is stored gives 0.5, and quality 1 is then found under
    // the key, so the read has to come first.
    EXPECT_EQ(container.imageExportFactor(), 0.5);
    EXPECT_EQ(defaults->objectForKey("ql_export_quality"), kit::Value(1));

    struct Case {
        std::int64_t quality;
        double factor;
    };
    // Qualities 0 and 1 shrink the image; 7 and -1 lie outside the range and count like 2, at full
    // size.
    const Case cases[] = { { 0, 0.25 }, { 1, 0.5 }, { 2, 1.0 }, { 7, 1.0 }, { -1, 1.0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        defaults->setInteger("ql_export_quality", c.quality);
        EXPECT_EQ(container.imageExportFactor(), c.factor);
    }
}

TEST(FoundationFirstRunDefaults, WritesThemeQualityAndTemplate)
{
    test::TempHome home;
    auto defaults = kit::UserDefaults::standard();
    writeFoundationFirstRunDefaults(*defaults);
    EXPECT_EQ(defaults->objectForKey("gui_theme"), kit::Value(3));
    EXPECT_EQ(defaults->objectForKey("ql_export_quality"), kit::Value(2));
    EXPECT_EQ(defaults->objectForKey("fileNameTemplate"), kit::Value(kit::Value::Array { "", 40, "" }));
    EXPECT_EQ(StaticDataContainer::shared().imageExportFactor(), 1.0);
}

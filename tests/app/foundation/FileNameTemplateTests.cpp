/*
 * Checks how an array of texts and numeric tags becomes a file name, and how the shared object
 * caches a stored template or falls back when it yields nothing. The first test calls the template
 * function with a fixed clock; the others go through the user defaults and the shared object. The
 * fixture resets the process-wide values around each test, because a cached template would
 * otherwise carry over.
 */
#include "app/foundation/FMSDCont.h"
#include "app/foundation/FileNameTemplate.h"
#include "app/foundation/FoundationFirstRunDefaults.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Thursday 7 March 2024, 21:05:03 in the fixed time zone.
constexpr kit::Date kFixedMoment { 1709845503 };

class FileNameTemplates : public testing::Test {
protected:
    // The members are built before SetUp and destroyed after TearDown, so both resets run with the
    // temporary home, locale and time zone in place.
    void SetUp() override { FMSDCont::resetProcessValuesForTesting(); }
    void TearDown() override { FMSDCont::resetProcessValuesForTesting(); }

    test::TempHome home;
    test::ScopedEnvironment locale { "LC_ALL", "de_DE.UTF-8" };
    test::ScopedEnvironment timeZone { "TZ", "UTC" };
};

std::string nameAtFixedMoment(const kit::Value::Array& templateArray, std::string_view folder)
{
    return fileNameFromTemplate(templateArray, folder, [] { return kFixedMoment; });
}

} // namespace

TEST_F(FileNameTemplates, FillsEveryTagFromTheClockAndLocale)
{
    struct Case {
        const char* name;
        kit::Value::Array templateArray;
        const char* expected;
    };
    // Strings are copied as they stand and numbers are looked up as tags; codes without a meaning
    // add nothing. A real is cut to its whole part, so 70.9 acts as 70 and gives the year.
    const Case cases[] = {
        { "document word", { 10 }, "Document" },
        { "scan word", { 20 }, "Scan" },
        { "project word", { 30 }, "Project" },
        { "folder", { 40 }, "Kitchen" },
        { "medium date", { 50 }, "07.03.2024" },
        { "short time", { 60 }, "21:05" },
        { "year", { 70 }, "2024" },
        { "month", { 80 }, "03" },
        { "day", { 90 }, "07" },
        { "hour of 24", { 100 }, "21" },
        { "minute", { 110 }, "05" },
        { "second", { 120 }, "03" },
        { "date in year-month-day order", { 70, "-", 80, "-", 90 }, "2024-03-07" },
        { "texts and tags", { "Plan ", 40, " ", 100, "h", 110 }, "Plan Kitchen 21h05" },
        { "unknown codes", { 0, 15, 75, 130, -40 }, "" },
        { "codes stored as reals", { 40.0, 70.9 }, "Kitchen2024" },
        { "empty template", {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameAtFixedMoment(c.templateArray, "Kitchen"), c.expected);
    }
}

TEST_F(FileNameTemplates, DefaultNameFollowsTheFirstRunTemplate)
{
    auto& fm = FMSDCont::shared();
    // Without any stored template the name falls back to the localized "Project".
    EXPECT_EQ(fm.defaultFileName("Kitchen"), "Project");

    writeFoundationFirstRunDefaults(*kit::UserDefaults::standard());
    // No reload is called here, yet the new template must take effect: the earlier miss must not
    // stick.
    EXPECT_EQ(fm.defaultFileName("Kitchen"), "Kitchen");
    EXPECT_EQ(fm.defaultFileName(""), "Project");
}

TEST_F(FileNameTemplates, StoredTemplateIsCachedUntilReloaded)
{
    auto& fm = FMSDCont::shared();
    auto defaults = kit::UserDefaults::standard();
    defaults->setObject("fileNameTemplate", kit::Value::Array { "Scan of ", 40 });
    EXPECT_EQ(fm.defaultFileName("Hall"), "Scan of Hall");

    defaults->setObject("fileNameTemplate", kit::Value::Array { 40, " plan" });
    // The new array is already stored, but the cached one stays in use until the reload.
    EXPECT_EQ(fm.defaultFileName("Hall"), "Scan of Hall");
    fm.reloadFileNameTemplate();
    EXPECT_EQ(fm.defaultFileName("Hall"), "Hall plan");

    // Code 999 has no meaning and adds nothing, so the fallback takes the place of an empty name.
    defaults->setObject("fileNameTemplate", kit::Value::Array { 999 });
    fm.reloadFileNameTemplate();
    EXPECT_EQ(fm.defaultFileName("Hall"), "Project");
}

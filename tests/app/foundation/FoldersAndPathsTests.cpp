/*
 * Checks the folders and joined paths that the shared objects hand out, the cloud lookups and the
 * test for project file extensions. Local folders are kept once asked for, while the cloud folder
 * and the cloud preference are read anew on each call. The fixture therefore clears the kept
 * values around each test and withdraws the cloud folder afterwards, so that no later test
 * inherits it.
 */
#include "app/foundation/FMSDCont.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/CloudContainer.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class FoldersAndPaths : public testing::Test {
protected:
    // The temporary home is a member and exists before SetUp runs, so folders asked for after this
    // reset lie under it.
    void SetUp() override { FMSDCont::resetProcessValuesForTesting(); }
    void TearDown() override
    {
        kit::setUbiquityContainerFolder(std::nullopt);
        FMSDCont::resetProcessValuesForTesting();
    }

    test::TempHome home;
};

} // namespace

TEST_F(FoldersAndPaths, JoinsNamesWithOneSeparator)
{
    auto& fm = FMSDCont::shared();
    const std::string root = home.path().string();
    struct Case {
        std::string path;
        std::string expected;
    };
    // A slash at the start of a name is absorbed. It neither doubles the separator nor makes the
    // name an absolute path, so both spellings of Plan.qlf give one result.
    const Case cases[] = {
        { fm.documentsPath("Plan.qlf"), root + "/Documents/Plan.qlf" },
        { fm.documentsPath("/Plan.qlf"), root + "/Documents/Plan.qlf" },
        { fm.userDataPath("Files.xml"), root + "/Library/Application Support/Files.xml" },
        { fm.userDataPath("/Documents/Local"), root + "/Library/Application Support/Documents/Local" },
        { fm.libraryPath("Caches"), root + "/Library/Caches" },
        { StaticDataContainer::shared().temporaryFolderPath("backup.qlf"), root + "/tmp/backup.qlf" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.path, c.expected);
    }
    EXPECT_EQ(fm.resourcePath("/shader.vsh"), fm.resourceFolder() + "/shader.vsh");
    EXPECT_EQ(StaticDataContainer::shared().resourcePath("lineShader", "vsh"), fm.resourceFolder() + "/lineShader.vsh");
}

TEST_F(FoldersAndPaths, KeepsFoldersForTheLifeOfTheProcessAndCreatesNone)
{
    auto& fm = FMSDCont::shared();
    const auto userData = fm.userDataFolder();
    const auto documents = fm.documentsFolder();
    // Asking for a folder only yields its path; the disk must stay as it was until something
    // creates the folder.
    EXPECT_FALSE(std::filesystem::exists(userData));
    EXPECT_FALSE(std::filesystem::exists(documents));
    {
        // A second temporary home stands for a change of home while the process runs. Getting the
        // first folders back shows that they are kept and not worked out again.
        test::TempHome otherHome;
        EXPECT_EQ(fm.userDataFolder(), userData);
        EXPECT_EQ(fm.documentsFolder(), documents);
    }
    EXPECT_FALSE(std::filesystem::exists(fm.userDataPath("Files.xml")));
}

TEST_F(FoldersAndPaths, CloudFolderIsAskedOnEveryCall)
{
    auto& fm = FMSDCont::shared();
    // With no container folder set, both calls give nullopt and not a partial path.
    EXPECT_EQ(fm.iCloudDataFolder(), std::nullopt);
    EXPECT_EQ(fm.iCloudDataPath("Files.xml"), std::nullopt);

    kit::setUbiquityContainerFolder("/cloud/container");
    // Documents is appended to the container folder, and a leading slash on the name is absorbed
    // as for local paths.
    EXPECT_EQ(fm.iCloudDataFolder(), "/cloud/container/Documents");
    EXPECT_EQ(fm.iCloudDataPath("/Files.xml"), "/cloud/container/Documents/Files.xml");

    kit::setUbiquityContainerFolder(std::nullopt);
    EXPECT_EQ(fm.iCloudDataFolder(), std::nullopt);
}

TEST_F(FoldersAndPaths, CloudPreferenceIsReadOnEveryCall)
{
    auto& fm = FMSDCont::shared();
    EXPECT_FALSE(fm.iCloud());
    // The stored value changes twice with no reload between. An answer cached at the first check
    // would fail the second, and one cached at the second would fail the third.
    kit::UserDefaults::standard()->setBool("current_iCloud_preference", true);
    EXPECT_TRUE(fm.iCloud());
    kit::UserDefaults::standard()->setBool("current_iCloud_preference", false);
    EXPECT_FALSE(fm.iCloud());
}

TEST_F(FoldersAndPaths, RecognisesProjectExtensions)
{
    struct Case {
        const char* extension;
        bool supported;
    };
    // Letter case is ignored, but the whole text has to match, so a trailing space or an extra
    // letter in front is refused.
    const Case cases[] = {
        { "qlf", true },
        { "QLF", true },
        { "Quillon", true },
        { "QUILLON", true },
        { "pdf", false },
        { "qlf ", false },
        { "quillon ", false },
        { "", false },
        { "xqlf", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(FMSDCont::shared().isExtensionSupported(c.extension), c.supported);
    }
}

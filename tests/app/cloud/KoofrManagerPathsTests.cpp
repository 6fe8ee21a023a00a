/*
 * Checks how paths in the local library map to mounts and cloud paths and back, without signing in
 * to a service. The tests build mounts by hand, assign them to the client and call
 * syncSharedMountTranslations, which gives shared mounts their local folder names. The path
 * lookups depend on those names, so the call has to follow each change of the mounts. The names
 * are kept in the user defaults and carry over to a client made later.
 */
#include "app/cloud/KoofrManager.h"

#include "kit/foundation/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The type goes into the device field. In these tests "device" mounts stand behind Local, "import"
// mounts behind Shared, and "export" mounts have no local path.
std::shared_ptr<kMount> mount(const std::string& id, const std::string& type, const std::string& name)
{
    auto made = std::make_shared<kMount>();
    made->ID = id;
    made->device = type;
    made->name = name;
    return made;
}

class KoofrPathsTest : public ::testing::Test {
protected:
    // Two clients made in one test share the stored settings, as after a restart.
    std::shared_ptr<KoofrManager> client() const { return KoofrManager::initWithDelegate({}, CloudConfiguration {}); }

    test::TempHome home;
};

} // namespace

TEST_F(KoofrPathsTest, LocalPathsMapToMountsAndCloudPaths)
{
    auto cloud = client();
    const auto primary = mount("p", "device", "Quillon Cloud");
    const auto holiday = mount("h", "import", "Holiday");
    // The primary mount is neither first nor alone of its type: the first "device" mount has to
    // win over the "export" before it and the second "device" after it.
    cloud->mounts = { mount("e", "export", "Quillon.Projects"), primary, mount("d2", "device", "Second"), holiday };
    cloud->syncSharedMountTranslations();
    struct Case {
        const char* local;
        std::shared_ptr<kMount> mount;
        // No value means that the path lies under neither Local nor Shared. An empty string is the
        // mount's root, but also what "Shared" alone yields, so callers must check the mount as
        // well.
        std::optional<std::string> cloudPath;
    };
    // Under Local the first component is replaced by Quillon. Under Shared two are taken off:
    // "Shared/Holiday/Plans/a.qlf" picks the mount Holiday and leaves "Plans/a.qlf". Names are
    // matched with regard to case, so "Shared/holiday" finds nothing.
    const Case cases[] = {
        { "Local", primary, "Quillon" },
        { "Local/Projects/Kitchen.qlf", primary, "Quillon/Projects/Kitchen.qlf" },
        { "Local//Projects/", primary, "Quillon/Projects" },
        { "Shared/Holiday", holiday, "" },
        { "Shared/Holiday/Plans/a.qlf", holiday, "Plans/a.qlf" },
        { "Shared", nullptr, "" },
        { "Shared/holiday", nullptr, "" },
        { "Documents/a.qlf", nullptr, std::nullopt },
        { "", nullptr, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        EXPECT_EQ(cloud->getMountForLocalPath(c.local), c.mount);
        EXPECT_EQ(cloud->translatePathFromLocal(c.local), c.cloudPath);
    }
}

TEST_F(KoofrPathsTest, CloudPathsMapToLocalPathsThroughTheLibraryFilter)
{
    auto cloud = client();
    const auto primary = mount("p", "device", "Quillon Cloud");
    const auto holiday = mount("h", "import", "Holiday");
    const auto shared = mount("e", "export", "Quillon.Projects");
    cloud->mounts = { primary, holiday, shared };
    cloud->syncSharedMountTranslations();
    struct Case {
        const char* cloudPath;
        std::shared_ptr<kMount> mount;
        bool inLibrary;
        std::optional<std::string> local;
    };
    // The filter asks for a first component of exactly "Quillon" on the primary mount, but lets
    // paths on the other two mounts through. The export passes it and still has no local path, so
    // a valid path does not guarantee a translation.
    const Case cases[] = {
        { "/Quillon/Projects/Kitchen.qlf", primary, true, "Local/Projects/Kitchen.qlf" },
        { "/Quillon", primary, true, "Local" },
        { "Quillon//a/", primary, true, "Local/a" },
        { "/Photos/x.jpg", primary, false, "Local/x.jpg" }, // translated unread; callers filter first
        { "/quillon/x", primary, false, "Local/x" },
        { "/Plans/a.qlf", holiday, true, "Shared/Holiday/Plans/a.qlf" },
        { "/", holiday, true, "Shared/Holiday" },
        { "/Quillon/Projects/a", shared, true, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cloudPath);
        EXPECT_EQ(cloud->isValidPath(c.cloudPath, *c.mount), c.inLibrary);
        EXPECT_EQ(cloud->translatePath(c.cloudPath, *c.mount), c.local);
    }
    EXPECT_EQ(cloud->getMountForID("h"), holiday);
    EXPECT_EQ(cloud->getMountForID("x"), nullptr);
}

TEST_F(KoofrPathsTest, SharedMountsGetNamesUniqueWithoutRegardToCase)
{
    auto cloud = client();
    const auto a = mount("A", "import", "Projects");
    // A is synchronized alone first, so it already owns "Projects" when the others arrive.
    cloud->mounts = { a };
    cloud->syncSharedMountTranslations();
    cloud->mounts = { a, mount("B", "import", "projects"), mount("C", "import", "Projects") };
    cloud->syncSharedMountTranslations();
    // D's own name equals B's local name but for case, so it gets a further number, while the
    // names given earlier stay.
    cloud->mounts.push_back(mount("D", "import", "Projects 2"));
    cloud->syncSharedMountTranslations();
    struct Case {
        const char* id;
        const char* localName;
    };
    // B's "projects" clashes with A and becomes "projects 2". C tries "Projects 2", which clashes
    // with B, and ends at "Projects 3".
    for (const auto& c : { Case { "A", "Projects" }, Case { "B", "projects 2" }, Case { "C", "Projects 3" },
             Case { "D", "Projects 2 2" } }) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(cloud->getLocalSharedMountNameForMount(*cloud->getMountForID(c.id)), c.localName);
    }

    // A's share ends; a later mount named Projects gets the freed name, also in a client made afterwards.
    cloud->mounts.erase(cloud->mounts.begin());
    cloud->syncSharedMountTranslations();
    auto later = client();
    later->mounts = cloud->mounts;
    later->mounts.push_back(mount("E", "import", "Projects"));
    later->syncSharedMountTranslations();
    EXPECT_EQ(later->getLocalSharedMountNameForMount(*later->getMountForID("E")), "Projects");
    // Numbered afresh, C would come out as "Projects 2", since A is gone; the 3 shows that the
    // stored name was used.
    EXPECT_EQ(later->getLocalSharedMountNameForMount(*later->getMountForID("C")), "Projects 3");

    // A reload that changes nothing writes nothing.
    const auto defaults = kit::UserDefaults::standard();
    // Pending changes are flushed before the file is removed. Otherwise the second synchronize
    // would write them and bring the file back.
    ASSERT_TRUE(defaults->synchronize());
    std::filesystem::remove(defaults->path());
    later->syncSharedMountTranslations();
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_FALSE(std::filesystem::exists(defaults->path()));
}

TEST_F(KoofrPathsTest, MountsWhoseNamesAreNoFolderNamesStayOutOfTheLibrary)
{
    auto cloud = client();
    test::LogCapture log;
    // The length 3 keeps the NUL inside the string, where a plain literal would end at it. 256
    // characters is one more than the 255 bytes that common file systems allow in a name.
    cloud->mounts = { mount("dots", "import", ".."), mount("slash", "import", "a/b"), mount("empty", "import", ""),
        mount("nul", "import", std::string("a\0b", 3)), mount("long", "import", std::string(256, 'x')),
        mount("good", "import", "Team") };
    cloud->syncSharedMountTranslations();
    for (const char* id : { "dots", "slash", "empty", "nul", "long" }) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(cloud->getLocalSharedMountNameForMount(*cloud->getMountForID(id)));
    }
    // With a folder called ".." this path would lead out of Shared.
    EXPECT_EQ(cloud->getMountForLocalPath("Shared/.."), nullptr);
    EXPECT_EQ(cloud->getMountForLocalPath("Shared/Team/x"), cloud->getMountForID("good"));
    EXPECT_EQ(cloud->sharedMountNameTranslations->size(), 1u);
    EXPECT_TRUE(log.contains("left out of the library"));
}

TEST_F(KoofrPathsTest, PathComponentsIgnoreRepeatedAndTrailingSlashes)
{
    struct Case {
        const char* path;
        std::optional<std::string> first;
        const char* rest;
    };
    // Empty components are skipped wherever they stand, so "/Local" starts with "Local" and "///"
    // has no first component. The remainder comes back joined by single slashes.
    const Case cases[] = {
        { "Local/A/B", "Local", "A/B" },
        { "Local//A//B/", "Local", "A/B" },
        { "/Local", "Local", "" },
        { "", std::nullopt, "" },
        { "///", std::nullopt, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KoofrManager::firstPathComponent(c.path), c.first);
        EXPECT_EQ(KoofrManager::removeFirstPathComponent(c.path), c.rest);
    }
}

/*
 * Stores, replaces, deletes and searches items in the shared index, with a temporary home per test
 * so that the index file starts out empty. A change takes a completion, which may be empty, and
 * items() asked right after a change already shows it. Tests that look at completions or damage
 * the file themselves must wait until the index is idle first.
 */
#include "kit/devices/SearchIndex.h"
#include "kit/foundation/Dispatch.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>

namespace {

kit::SearchableItem item(const std::string& identifier, const std::string& domain, const std::string& title = "t")
{
    kit::SearchableItem made;
    made.uniqueIdentifier = identifier;
    made.domainIdentifier = domain;
    made.title = title;
    made.contentType = std::string(kit::kContentTypeJSON);
    return made;
}

std::vector<std::string> identifiers()
{
    std::vector<std::string> listed;
    for (const auto& found : kit::searchIndex().items())
        listed.push_back(found.uniqueIdentifier);
    return listed;
}

TEST(SearchIndex, KeepsItemsByIdentifierInAPrivateFileOfTheHome)
{
    test::TempHome home;
    // The optional fields are set on the first version alone, so the second version of 1_1 shows
    // whether old values survive a replacement.
    auto first = item("1_1", "1", "Room");
    first.fileSize = 0.5;
    first.thumbnailURL = "file:///t.png";
    first.expiresNever = true;
    kit::searchIndex().indexSearchableItems({ first, item("1_2", "1", "Hall") }, {});
    kit::searchIndex().indexSearchableItems({ item("1_1", "1", "Room plan") }, {});
    const auto items = kit::searchIndex().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Room plan"); // replaced, not added
    // The second version has no file size. Merging the two versions would leave 0.5 here.
    EXPECT_FALSE(items[0].fileSize);

    struct stat status {};
    ASSERT_EQ(stat(kit::searchIndexPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const auto stored = nlohmann::json::parse(test::readFile(kit::searchIndexPath()));
    EXPECT_EQ(stored["items"][1]["identifier"], "1_2");
    EXPECT_EQ(stored["items"][1]["contentType"], "public.json");

    // The first home still exists at this point, so the empty list comes from the change of home
    // and not from a deleted file.
    test::TempHome other;
    EXPECT_TRUE(kit::searchIndex().items().empty()); // every home has its own index
}

TEST(SearchIndex, DeletesByIdentifierAndByDomainWithItsSubDomains)
{
    struct Case {
        const char* name;
        std::function<void()> remove;
        // Listed in the text order of identifiers: 50_1 was added last but comes before 5_1,
        // because '0' sorts before '_'.
        std::vector<std::string> left;
    };
    // Deleting domain 1.5 takes 5_1, 5_2 and, below it, 9_1 from 1.5.9. Item 50_1 in 1.50 stays,
    // which a plain prefix comparison would get wrong. Unknown identifiers are passed over without
    // harm to the others.
    const Case cases[] = {
        { "identifiers", [] { kit::searchIndex().deleteSearchableItemsWithIdentifiers({ "5_1", "9_9", "nothing" }, {}); },
            { "1_1", "50_1", "5_2", "9_1" } },
        { "a domain and its sub-domains, not a longer number",
            [] { kit::searchIndex().deleteSearchableItemsWithDomainIdentifiers({ "1.5" }, {}); }, { "1_1", "50_1" } },
        { "a leaf domain", [] { kit::searchIndex().deleteSearchableItemsWithDomainIdentifiers({ "1.5.9" }, {}); },
            { "1_1", "50_1", "5_1", "5_2" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        kit::searchIndex().indexSearchableItems({ item("1_1", "1"), item("5_1", "1.5"), item("5_2", "1.5"),
                                                    item("9_1", "1.5.9"), item("50_1", "1.50") },
            {});
        c.remove();
        EXPECT_EQ(identifiers(), c.left);
    }
}

TEST(SearchIndex, CompletesOnItsOwnThreadAndReportsADamagedFile)
{
    test::TempHome home;
    std::atomic<int> onMain = 0;
    std::atomic<int> failures = 0;
    std::atomic<int> done = 0;
    // Runs on the index's thread, hence the atomic counters. It refers to locals, so the test must
    // not end before the index is idle.
    const auto completion = [&](const std::optional<kit::Error>& error) {
        onMain += kit::isMainThread() ? 1 : 0;
        failures += error ? 1 : 0;
        ++done;
    };
    kit::searchIndex().indexSearchableItems({ item("1_1", "1") }, completion);
    // The first change must have reached the disk before the file is damaged, or it could fail too
    // or write over the damage.
    kit::searchIndex().waitUntilIdle();
    ASSERT_TRUE(test::writeFile(kit::searchIndexPath(), "{ not json"));
    kit::searchIndex().deleteSearchableItemsWithIdentifiers({ "1_1" }, completion);
    kit::searchIndex().waitUntilIdle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(onMain, 0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(test::readFile(kit::searchIndexPath()), "{ not json"); // never overwritten
}

TEST(SearchIndex, SearchFindsTitlesIgnoringLetterCase)
{
    test::TempHome home;
    kit::searchIndex().indexSearchableItems(
        { item("1_1", "1", "Room-example"), item("1_2", "1", "Hall"), item("1_3", "1", "Bedroom") }, {});
    std::vector<std::string> titles;
    for (const auto& found : kit::searchIndex().search("ROOM"))
        titles.push_back(found.title);
    // Item 1_3 comes before 1_1, so matches follow their titles here and not their identifiers.
    // "Bedroom" shows that a match may lie inside a word.
    EXPECT_EQ(titles, (std::vector<std::string> { "Bedroom", "Room-example" }));
}

} // namespace

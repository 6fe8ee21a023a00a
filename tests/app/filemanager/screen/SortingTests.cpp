#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"

namespace {

// "Local" (1) holds, in the user's own order, the folder "beta" (3) and the documents "b", "A",
// "c" and "d" (the last without a date).
const char* kSortingCatalogue = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                R"(<Folder key="3" title="beta"></Folder>)"
                                R"(<File key="1" title="b" file="b.qlf" modified="2024-01-02 10:00"></File>)"
                                R"(<File key="2" title="A" file="A.qlf" modified="2024-03-01 08:30"></File>)"
                                R"(<File key="3" title="c" file="c.qlf" modified="2023-05-05 17:45"></File>)"
                                R"(<File key="4" title="d" file="d.qlf"></File>)"
                                R"(</Folder></XML>)";

class SortingTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        writeCatalogue(kSortingCatalogue);
    }

    std::vector<std::string> paneTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& item : screen->filesView().items())
            titles.push_back(item->title());
        return titles;
    }
};

TEST_F(SortingTest, ThePaneSortsByTitleOrDateEitherWayAndReturnsToTheUsersOrder)
{
    using Titles = std::vector<std::string>;
    struct Case {
        int order;
        int direction;
        Titles expected;
    };
    const Case cases[] = {
        { 1, 0, { "A", "b", "beta", "c", "d" } }, // lower case decides: A before b
        { 1, 1, { "d", "c", "beta", "b", "A" } },
        // A folder and a document without a date are older than any date; between themselves
        // they keep the user's order either way.
        { 2, 0, { "beta", "d", "c", "b", "A" } }, { 2, 1, { "A", "b", "c", "beta", "d" } },
        { 0, 1, { "beta", "b", "A", "c", "d" } }, // the user's own order, whatever the direction
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << ", direction " << c.direction);
        screen->orderBy(c.order, c.direction);
        EXPECT_EQ(paneTitles(), c.expected);
        for (std::size_t index = 0; index < screen->filesView().items().size(); ++index)
            EXPECT_EQ(screen->filesView().items()[index]->key(), static_cast<std::int64_t>(index));
        EXPECT_EQ(kit::UserDefaults::standard()->integerForKey("fm_orderBy"), c.order);
        EXPECT_EQ(kit::UserDefaults::standard()->integerForKey("fm_orderDirection"), c.direction);
    }
}

TEST_F(SortingTest, AStoredOrderSortsEveryLoadedFolder)
{
    kit::UserDefaults::standard()->setInteger("fm_orderBy", 1);
    kit::UserDefaults::standard()->setInteger("fm_orderDirection", 1);
    open();
    EXPECT_EQ(paneTitles(), (std::vector<std::string> { "d", "c", "beta", "b", "A" }));
}

TEST_F(SortingTest, AListScrolledDownOpensTheNextFolderWithThePanelJustHidden)
{
    struct Case {
        double offset;
        double expected;
    };
    // The panel is 44 points high on a phone.
    const Case cases[] = { { 300, 45 }, { 0, 0 } };
    open();
    screen->setDisplayType(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        screen->filesView().verticalScrollView().setContentOffset({ 0, c.offset });
        screen->loadFiles(1);
        EXPECT_DOUBLE_EQ(screen->filesView().verticalScrollView().contentOffset().y, c.expected);
    }
}

} // namespace

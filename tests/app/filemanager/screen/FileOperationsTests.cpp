/*
 * Runs duplicate, cut and paste, and a refused paste on a live screen and compares the outcome in
 * the pane, on disk and in the catalogue. The fixture stores a small catalogue with its files
 * first, so each test opens the screen itself and then calls the operation directly. Pastes read
 * the screen's clipboard records and its state, which must both be set beforehand.
 */
#include "app/foundation/PopupResources.h"
#include "app/library/StoreOperations.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

namespace {

namespace fs = std::filesystem;

// "Local" (1) holds the folder "Walls" (3), then "Plan" and "Other".
const char* kOperationsCatalogue = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                   R"(<Folder key="3" title="Walls"></Folder>)"
                                   R"(<File key="1" title="Plan" file="Plan.qlf"></File>)"
                                   R"(<File key="2" title="Other" file="Other.qlf"></File>)"
                                   R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";

class FileOperationsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Set before the screen opens, so that the pane starts with just the items of the
        // catalogue above.
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        writeCatalogue(kOperationsCatalogue);
        // Each file holds its own name, so its contents tell which one arrived after a paste.
        for (const char* name : { "Plan", "Other" })
            ASSERT_TRUE(test::writeFile(userData() / "Documents/Local" / (std::string(name) + ".qlf"), name));
        fs::create_directories(userData() / "Documents/Local/Walls");
    }

    // Titles in pane order, so comparisons cover the position as well as the presence of a tile.
    std::vector<std::string> paneTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& item : screen->filesView().items())
            titles.push_back(item->title());
        return titles;
    }
};

TEST_F(FileOperationsTest, ADuplicateAppearsAfterItsSourceGrowingIn)
{
    open();
    ASSERT_EQ(paneTitles(), (std::vector<std::string> { "Walls", "Plan", "Other" }));

    // Returns the key of the new document, or 0 when none was made.
    const int copy = screen->copyFile(1, 1, 1, false);

    ASSERT_NE(copy, 0);
    ASSERT_EQ(paneTitles(), (std::vector<std::string> { "Walls", "Plan", "Plan copy", "Other" }));
    const auto& tile = screen->filesView().items()[2];
    EXPECT_EQ(tile->xmlKey(), copy);
    // The insert animation starts the tile small and grows it to its full size.
    EXPECT_LT(tile->transform().a, 0.5);
    // The small size could be seen only because no time had passed; two seconds carry the
    // animation to its end.
    host->advance(2);
    EXPECT_DOUBLE_EQ(tile->transform().a, 1.0);
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-duplicate.png");
}

TEST_F(FileOperationsTest, APastedCutTakesTheSourceTileAway)
{
    open();
    // The document's key, then that of the folder holding it: "Other" in Local.
    screen->clipboard() = { StoreOperations::fileRecord(2, 1) };
    screen->setClipboardState(kClipboardCut);

    screen->pasteFromClipboardToFolder(3);
    host->advance(2);

    EXPECT_EQ(paneTitles(), (std::vector<std::string> { "Walls", "Plan" }));
    EXPECT_EQ(test::readFile(userData() / "Documents/Local/Walls/Other.qlf"), "Other");
    EXPECT_FALSE(fs::exists(userData() / "Documents/Local/Other.qlf"));
    // After the move the state falls back to copy, since the cut records no longer describe where
    // the file lies.
    EXPECT_EQ(screen->clipboardState(), kClipboardCopy);
}

TEST_F(FileOperationsTest, AFolderPastedIntoItselfIsRefusedWithoutChange)
{
    open();
    // The whole tree as text, so any change in it would show.
    const auto before = screen->getXMLTree().xmlData();
    // Source and target are both folder 3; carried out, the move would make Walls its own parent.
    screen->clipboard() = { StoreOperations::folderRecord(3, 1) };
    screen->setClipboardState(kClipboardCut);

    screen->pasteFromClipboardToFolder(3);

    EXPECT_EQ(screen->getXMLTree().xmlData(), before);
    EXPECT_EQ(paneTitles(), (std::vector<std::string> { "Walls", "Plan", "Other" }));
    const auto alert = test::shownAlert();
    ASSERT_TRUE(alert) << "the refusal is told";
    EXPECT_EQ(alert->message(), kit::format(popup_resources::text("_DLG_UNABLE_TO_PASTE_"), "Walls"));
}

} // namespace

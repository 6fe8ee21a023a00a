#include "app/cloud/CloudActionQueue.h"
#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/cloud/CloudTransfers.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentWriters.h"
#include "app/library/LibraryListener.h"
#include "app/sharing/ServerCatalogue.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/BitmapContext.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// "Local" (1) holds the folder "Walls" (3), then "Plan" (known to the cloud, with a thumbnail and
// a note; signed out, as here, a hand-back that changed it leaves it marked unsent) and "Other".
const char* kHandBackCatalogue
    = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES" thumbnail="Thumbnail_local.png">)"
      R"(<Folder key="3" title="Walls"></Folder>)"
      R"(<File key="1" title="Plan" file="Plan.qlf" modified="2020-01-02 03:04" fileSize="1")"
      R"( thumbnail="Thumbnail_plan.png" note="old note" curlAngle="20" koofrHash="h1"></File>)"
      R"(<File key="2" title="Other" file="Other.qlf"></File>)"
      R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";

std::string minute(kit::Date date)
{
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    return formatter.stringFromDate(date);
}

kit::Image picture()
{
    kit::BitmapContext bitmap(kit::Size { 60, 40 }, true, 1);
    bitmap.context().setFillColor(kit::Color::rgb(0, 0.5, 1));
    bitmap.context().fillRect(kit::Rect::make(0, 0, 60, 40));
    return bitmap.makeImage();
}

class HandBackTest : public ScreenTest {
public:
    using ScreenTest::screen; // the table's hand-backs reach it
    void SetUp() override
    {
        ScreenTest::SetUp();
        fs::remove_all(userData()); // a case of a table starts afresh
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        writeCatalogue(kHandBackCatalogue);
        ASSERT_TRUE(test::writeFile(documents() / "Plan.qlf", "the plan, edited"));
        ASSERT_TRUE(test::writeFile(documents() / "Other.qlf", "other"));
        fs::create_directories(documents() / "Walls");
        for (const char* name : { "Thumbnail_plan.png", "Thumbnail_plan_2x.png" })
            writePicture(userData() / "Thumbnails/Local" / name);
        for (const char* name : { "Thumbnail_local.png", "Thumbnail_local_2x.png" })
            writePicture(userData() / "Thumbnails" / name);
        open();
    }

    fs::path documents() const { return userData() / "Documents/Local"; }

    std::shared_ptr<FMFileView> tile(const std::string& title)
    {
        for (const auto& item : screen->filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item); file && file->title() == title)
                return file;
        return nullptr;
    }

    // The catalogue's record of the document stored as `name` in "Local", and its child position.
    std::optional<std::pair<FileItem, std::size_t>> entry(const std::string& name)
    {
        const auto* folder = screen->getXMLTree().getFolderByKey(1);
        for (std::size_t index = 0; folder && index < folder->childCount(); ++index)
            if (auto file = getFileFromXMLElement(folder->child(index)); file && file->filePath == name)
                return std::pair { *file, index };
        return std::nullopt;
    }

    std::string storedCatalogue() const
    {
        std::ifstream file(userData() / "Files.xml");
        return { std::istreambuf_iterator<char>(file), {} };
    }

    // `step` runs while the catalogue cannot be replaced (a folder stands where its file goes); the
    // catalogue is back as it was after.
    void whileCatalogueUnwritable(const std::function<void()>& step)
    {
        const std::string catalogue = storedCatalogue();
        fs::remove(userData() / "Files.xml");
        ASSERT_TRUE(test::writeFile(userData() / "Files.xml" / "blocker", ""));
        step();
        fs::remove_all(userData() / "Files.xml");
        ASSERT_TRUE(test::writeFile(userData() / "Files.xml", catalogue));
    }

    // A new document on the camera road, its file written as the editor's first save would.
    std::shared_ptr<FMFileView> newDocument(const std::string& title)
    {
        auto file = screen->createNewFileWithTitle(title, "qlf");
        EXPECT_TRUE(file);
        if (!file)
            return nullptr;
        screen->openFileTakePhoto(file);
        EXPECT_EQ(screen->openedItem(), file);
        EXPECT_TRUE(test::writeFile(documents() / file->filePath(), "a new project"));
        return file;
    }
};

TEST_F(HandBackTest, EachHandBackWritesItsAttributes)
{
    enum class Modified { making, unchanged, now };
    struct Case {
        const char* name;
        std::function<void(HandBackTest&)> handBack;
        const char* file;
        std::size_t position;
        Modified modified;
        bool sizeFromDisk;
        bool newThumbnail;
        const char* note;
        const char* hash;
        const char* customData;
    };
    const Case cases[] = {
        { "first save, new document",
            [](HandBackTest& t) {
                t.newDocument("Kitchen");
                t.screen->autosaveCurrentFile(std::nullopt, std::nullopt);
            },
            "Kitchen.qlf", 0, Modified::making, true, false, "", "", "" },
        { "note save, document in the pane",
            [](HandBackTest& t) {
                t.screen->openFile(t.tile("Plan"));
                t.screen->autosaveCurrentFile(std::nullopt, "new note");
            },
            "Plan.qlf", 1, Modified::unchanged, false, false, "new note", "h1", "" },
        { "final update, new document",
            [](HandBackTest& t) {
                t.newDocument("Kitchen");
                t.screen->updateCurrentFile(true, picture(), std::nullopt, 1, std::nullopt, "its note", "data");
            },
            "Kitchen.qlf", 0, Modified::now, true, true, "its note", "", "data" },
        { "final update, document in the pane",
            [](HandBackTest& t) {
                t.screen->openFile(t.tile("Plan"));
                t.screen->updateCurrentFile(true, picture(), std::nullopt, 1, std::nullopt, "closing note", "data");
            },
            "Plan.qlf", 1, Modified::now, true, false, "closing note", CloudTransfers::kUpdateRequired, "data" },
        { "note road",
            [](HandBackTest& t) {
                t.screen->openFile(t.tile("Plan"));
                t.screen->updateCurrentFile(true, std::nullopt, std::nullopt, 1, std::nullopt, "road note", "data");
            },
            "Plan.qlf", 1, Modified::unchanged, true, false, "road note", CloudTransfers::kUpdateRequired, "data" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const auto before = entry("Plan.qlf")->first;
        const kit::Date start = kit::Date::now();
        c.handBack(*this);
        const kit::Date end = kit::Date::now();

        const auto found = entry(c.file);
        ASSERT_TRUE(found);
        const auto& [item, position] = *found;
        EXPECT_EQ(position, c.position);
        if (c.modified == Modified::unchanged)
            EXPECT_EQ(item.modifiedDate, before.modifiedDate);
        else
            EXPECT_TRUE(item.modifiedDate == minute(start) || item.modifiedDate == minute(end)) << item.modifiedDate;
        if (c.sizeFromDisk)
            EXPECT_EQ(item.fileSize, fs::file_size(documents() / c.file));
        else
            EXPECT_EQ(item.fileSize, before.fileSize);
        if (c.newThumbnail) {
            EXPECT_FALSE(item.thumbnailPath.empty());
            EXPECT_NE(item.thumbnailPath, before.thumbnailPath);
            EXPECT_NE(item.curlAngle, 0);
        } else if (std::string(c.file) == "Plan.qlf") {
            EXPECT_EQ(item.thumbnailPath, before.thumbnailPath);
        }
        EXPECT_EQ(item.note, c.note);
        EXPECT_EQ(item.koofrHash, c.hash);
        EXPECT_EQ(item.customData, c.customData);
        // What the tree holds is what the file holds.
        EXPECT_NE(storedCatalogue().find(kit::format("file=\"%@\"", c.file)), std::string::npos);
        EXPECT_NE(storedCatalogue().find(item.modifiedDate), std::string::npos);
        // The pane shows the document first when it is new.
        const auto shown = tile(item.title);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->record(), item);
    }
}

// "Walls" and the undated "Other" count as oldest, "Plan" as of 2020, a new or closed project as of
// now.
TEST_F(HandBackTest, ANewOrClosedProjectTakesItsPlaceInTheOrderShownAtOnce)
{
    struct Case {
        const char* name;
        int order;
        int direction;
        bool closing; // else a new project's first save
        std::int64_t place;
    };
    const Case cases[] = {
        { "new, by date, oldest first", 2, 0, false, 3 },
        { "new, by date, newest first", 2, 1, false, 0 },
        { "new, by title, Z to A", 1, 1, false, 3 },
        { "new, in the catalogue's order", 0, 0, false, 0 },
        { "closed, by date, oldest first", 2, 0, true, 2 },
        { "closed, by date, newest first", 2, 1, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->renderColour = kit::Color::rgb(0.2, 0.6, 0.2); // every document can be opened
        SetUp();
        finishThumbnails();
        screen->orderBy(c.order, c.direction);
        std::shared_ptr<FMFileView> project;
        if (c.closing) {
            project = tile("Other");
            screen->openFile(project);
            ASSERT_EQ(screen->openedItem(), project);
            screen->updateCurrentFile(true, picture(), std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt);
        } else {
            project = newDocument("Kitchen");
            screen->autosaveCurrentFile(std::nullopt, std::nullopt);
        }
        host->advance(1);
        EXPECT_EQ(project->key(), c.place);
        if (c.order == 2 && c.direction == 0 && !c.closing) {
            auto png = host->screenshot();
            ASSERT_TRUE(png);
            test::keepArtefact(*png, "filemanager-new-project-in-its-date-place.png");
        }
        expectPaneInItsOrder(*screen);
    }
}

TEST_F(HandBackTest, TheFinalUpdateStoresTheThumbnailAndDropsTheFolderPicture)
{
    screen->openFile(tile("Plan"));
    screen->updateCurrentFile(true, picture(), std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt);

    // The document's own thumbnail file is replaced by the new picture at the thumbnail size.
    const auto stored = kit::Image::decodeFile(userData() / "Thumbnails/Local/Thumbnail_plan_2x.png");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pixelWidth(), 240);
    EXPECT_EQ(stored->pixelHeight(), 200);
    EXPECT_FALSE(fs::exists(userData() / "Thumbnails/Thumbnail_local.png"));
    EXPECT_FALSE(fs::exists(userData() / "Thumbnails/Thumbnail_local_2x.png"));
    EXPECT_EQ(screen->folder()->thumbnailPath(), "");
    EXPECT_FALSE(screen->openedItem());
}

// A folder's picture shows its subfolders' documents: a document changed in "Bay" leaves no picture
// of "Walls" above it showing it as it was.
TEST_F(HandBackTest, AnUpdateInASubFolderDropsThePicturesOfEveryFolderAboveIt)
{
    finishThumbnails();
    writeCatalogue(R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                   R"(<Folder key="3" title="Walls" thumbnail="Thumbnail_walls.png">)"
                   R"(<Folder key="4" title="Bay" thumbnail="Thumbnail_bay.png">)"
                   R"(<File key="1" title="Niche" file="Niche.qlf"></File>)"
                   R"(</Folder></Folder></Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)");
    ASSERT_TRUE(test::writeFile(documents() / "Walls/Bay/Niche.qlf", "the niche"));
    const fs::path pictures[] = { userData() / "Thumbnails/Local/Thumbnail_walls_2x.png",
        userData() / "Thumbnails/Local/Walls/Thumbnail_bay_2x.png" };
    for (const auto& path : pictures)
        writePicture(path);
    open();
    for (const char* folder : { "Walls", "Bay" }) {
        const auto& items = screen->filesView().items();
        const auto found
            = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item->title() == folder; });
        ASSERT_NE(found, items.end()) << folder;
        screen->itemsViewOpenItem(screen->filesView(), **found);
        host->advance(1);
    }

    screen->openFile(tile("Niche"));
    screen->updateCurrentFile(true, picture(), std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt);

    for (const auto& path : pictures)
        EXPECT_FALSE(fs::exists(path)) << path;
}

// Whether a list of the settings on disk holds a record naming "h1" that passes `test`.
bool storedWithH1(const char* key, const std::function<bool(const kit::Value::Dictionary&)>& test)
{
    const kit::UserDefaults onDisk(kit::UserDefaults::standard()->path());
    const auto list = onDisk.arrayForKey(key).value_or(kit::Value::Array {});
    return std::any_of(list.begin(), list.end(), [&](const kit::Value& value) {
        const auto* record = value.dictionary();
        return record && cloud::textField(*record, "koofrHash") == "h1" && test(*record);
    });
}

// Whether the settings on disk name "h1" as the version "Plan" (1 in "Local") was made from: kept
// for it, or carried by its upload's record.
bool versionOfPlanOnDisk()
{
    const auto keptForPlan = [](const kit::Value::Dictionary& base) {
        return cloud::integerField(base, "fileKey") == 1 && cloud::integerField(base, "folderKey") == 1;
    };
    const auto uploadOfPlan = [](const kit::Value::Dictionary& record) {
        return cloud::integerField(record, "action") == CloudActionQueue::kUpload
            && cloud::textField(record, "filePath") == "Local/Plan.qlf";
    };
    return storedWithH1(CloudConflicts::kBaseHashesKey, keptForPlan)
        || storedWithH1(CloudActionQueue::kQueueKey, uploadOfPlan);
}

// Whether the settings on disk note the editor's saves of the project at `path` as not handed back.
bool editorsSavesNotedOnDisk(const fs::path& path)
{
    const kit::UserDefaults onDisk(kit::UserDefaults::standard()->path());
    const auto notes = onDisk.arrayForKey(DocumentWriters::kWritesInPlaceKey).value_or(kit::Value::Array {});
    return std::any_of(notes.begin(), notes.end(), [&](const kit::Value& value) {
        const auto* note = value.dictionary();
        return note && cloud::textField(*note, "path") == path.string();
    });
}

// Each time the catalogue takes an entry of "Plan" without its cloud version, before it is written,
// notes whether what must be on disk by then (`onDisk`) is.
struct ClearedEntryWatch final : LibraryListener {
    ClearedEntryWatch(FileManagerViewController& screen, std::function<bool()> onDisk)
        : screen(screen)
        , onDisk(std::move(onDisk))
        , subscription(screen.documentLibrary().feed().subscribe(*this))
    {
    }
    void xmlFileWithKeyUpdatedInFolder(ChangeOrigin, int fileKey, int folderKey) override
    {
        const auto* file = screen.getXMLTree().getFileByKey(fileKey, folderKey);
        if (fileKey != 1 || folderKey != 1 || !file || !file->attribute("koofrHash").empty())
            return;
        ++clearedEntries;
        if (!onDisk())
            ++notOnDisk;
    }
    FileManagerViewController& screen;
    std::function<bool()> onDisk;
    CatalogueFeed::Subscription subscription;
    int clearedEntries = 0;
    int notOnDisk = 0;
};

// Signed in, a closing save's entry clears the cloud version its edit was made from, and its upload
// reaches the settings only with a later batch: that version is on disk before the entry is, and
// still once the hand-back returns, so a process ended at any point sends the edit as its successor.
TEST_F(HandBackTest, SignedInTheVersionAnEditWasMadeFromIsOnDiskBeforeItsClearedEntry)
{
    const std::pair<const char*, std::function<void(HandBackTest&)>> roads[] = {
        { "final update",
            [](HandBackTest& t) {
                t.screen->updateCurrentFile(true, picture(), std::nullopt, 1, std::nullopt, "closing note", "data");
            } },
        { "note road",
            [](HandBackTest& t) {
                t.screen->updateCurrentFile(true, std::nullopt, std::nullopt, 1, std::nullopt, "road note", "data");
            } },
    };
    for (const auto& [name, handBack] : roads) {
        SCOPED_TRACE(name);
        SetUp();
        const auto defaults = kit::UserDefaults::standard();
        defaults->removeObjectForKey(CloudConflicts::kBaseHashesKey);
        defaults->removeObjectForKey(CloudActionQueue::kQueueKey);
        defaults->setBool(CloudSynchroniser::kLoginKey, true);
        ASSERT_TRUE(defaults->synchronize());
        screen->openFile(tile("Plan"));
        {
            ClearedEntryWatch watch(*screen, versionOfPlanOnDisk);
            handBack(*this);
            EXPECT_GT(watch.clearedEntries, 0);
            EXPECT_EQ(watch.notOnDisk, 0) << "the entry went without the version its edit was made from";
        }

        ASSERT_EQ(entry("Plan.qlf")->first.koofrHash, "");
        EXPECT_NE(storedCatalogue().find(R"(file="Plan.qlf")"), std::string::npos);
        EXPECT_EQ(storedCatalogue().find(R"(koofrHash="h1")"), std::string::npos);
        EXPECT_TRUE(versionOfPlanOnDisk()) << "the version the edit was made from is not on disk";
        defaults->setBool(CloudSynchroniser::kLoginKey, false);
    }
}

// The editor's saves of a project outlive a process end until its hand-back: noted on disk as the
// editor takes the project, still while the hand-back's entry without the cloud version is written,
// gone once that entry is stored or once the editor let the project go unchanged. An entry that
// could not be stored leaves the note to the next start.
TEST_F(HandBackTest, TheEditorsSavesStayNotedOnDiskUntilAnEntryHoldsThem)
{
    const auto closingSave = [](HandBackTest& t) {
        t.screen->updateCurrentFile(true, picture(), std::nullopt, 1, std::nullopt, "closing note", "data");
    };
    struct Case {
        const char* name;
        std::function<void(HandBackTest&)> handBack;
        bool entryHoldsTheSaves;
    };
    const Case cases[] = {
        { "final update", closingSave, true },
        { "note road",
            [](HandBackTest& t) {
                t.screen->updateCurrentFile(true, std::nullopt, std::nullopt, 1, std::nullopt, "road note", "data");
            },
            true },
        { "closed unchanged", [](HandBackTest& t) { t.screen->closeCurrentFileUnchanged(); }, true },
        { "entry not stored", [&](HandBackTest& t) { t.whileCatalogueUnwritable([&] { closingSave(t); }); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const fs::path plan = documents() / "Plan.qlf";
        const auto noted = [&] { return editorsSavesNotedOnDisk(plan); };
        auto& writers = screen->documentLibrary().writers();
        screen->openFile(tile("Plan"));
        ASSERT_TRUE(writers.hold(plan)); // as the shell does when the editor takes the project
        EXPECT_TRUE(noted()) << "taken by the editor and not noted";
        {
            ClearedEntryWatch watch(*screen, noted);
            c.handBack(*this);
            EXPECT_EQ(watch.notOnDisk, 0) << "the note went before the entry holding the saves";
        }
        EXPECT_EQ(noted(), !c.entryHoldsTheSaves);
        writers.release();
    }
}

// What the root controller sends for a changed project whose closing save made no thumbnail: the
// note first, then the update without a picture, which asks for a thumbnail instead.
TEST_F(HandBackTest, AClosingWithoutAPictureRenewsTheEntryAndAsksForAThumbnail)
{
    screen->openFile(tile("Plan"));
    const kit::Date start = kit::Date::now();
    screen->autosaveCurrentFile(std::nullopt, "typed in the editor");
    screen->updateCurrentFile(true, std::nullopt, std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt);

    const auto found = entry("Plan.qlf");
    ASSERT_TRUE(found);
    const auto& item = found->first;
    EXPECT_TRUE(item.modifiedDate == minute(start) || item.modifiedDate == minute(kit::Date::now()));
    EXPECT_EQ(item.note, "typed in the editor");
    EXPECT_EQ(item.koofrHash, CloudTransfers::kUpdateRequired);
    EXPECT_EQ(item.fileSize, fs::file_size(documents() / "Plan.qlf"));
    EXPECT_EQ(item.thumbnailPath, "Thumbnail_plan.png"); // the old picture stays until the new one is made
    EXPECT_FALSE(screen->openedItem());
    // The worker renders the saved project in the background.
    finishThumbnails();
    const auto rendered = delegate->rendered();
    EXPECT_NE(std::find(rendered.begin(), rendered.end(), "Plan.qlf"), rendered.end());
}

TEST_F(HandBackTest, AdoptedFilesWithOneTitleGetFreeNamesEachFirstInTheFolder)
{
    for (const char* expected : { "Kitchen.qlf", "Kitchen 2.qlf", "Kitchen 3.qlf" }) {
        SCOPED_TRACE(expected);
        const fs::path made = home.path() / "tmp" / "made.qlf";
        ASSERT_TRUE(test::writeFile(made, expected));
        const auto file = screen->addNewFile(made, picture(), "Kitchen");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->filePath(), expected);
        EXPECT_FALSE(fs::exists(made));
        EXPECT_EQ(test::readFile(documents() / expected), expected);
        const auto found = entry(expected);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->second, 0u);
        EXPECT_EQ(screen->filesView().items().front(), file);
        EXPECT_FALSE(screen->openedItem());
    }
}

TEST_F(HandBackTest, NewDocumentItemsTakeAFreeSafeNameOutsideCatalogueAndPane)
{
    struct Case {
        const char* name;
        bool inWalls;
        std::optional<std::string> title;
        std::function<std::string()> expected;
    };
    const Case cases[] = {
        { "no title in a root", false, std::nullopt, [] { return FMSDCont::shared().defaultFileName("") + ".qlf"; } },
        { "no title in a named folder", true, "", [] { return FMSDCont::shared().defaultFileName("Walls") + ".qlf"; } },
        { "a taken name", false, "Plan", [] { return std::string("Plan 2.qlf"); } },
        { "a hostile title", false, "../../Evil", [] { return FMSDCont::shared().defaultFileName("") + ".qlf"; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.inWalls)
            screen->loadSubFolders(screen->getLoadedFolderWithKey(3));
        const std::string catalogue = storedCatalogue();
        const std::size_t shown = screen->filesView().items().size();
        const kit::Date start = kit::Date::now();
        const auto file = screen->createNewFileWithTitle(c.title, "qlf");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->filePath(), c.expected());
        EXPECT_EQ(file->title(), c.expected().substr(0, c.expected().size() - 4));
        EXPECT_EQ(file->key(), 0);
        EXPECT_EQ(file->xmlKey(), 0);
        EXPECT_TRUE(file->modifiedDate() == minute(start) || file->modifiedDate() == minute(kit::Date::now()));
        EXPECT_TRUE(file->image());
        EXPECT_EQ(storedCatalogue(), catalogue);
        EXPECT_EQ(screen->filesView().items().size(), shown);
    }
}

TEST_F(HandBackTest, AFailedRenameKeepsTheOldNameInItemCatalogueAndDisk)
{
    screen->documentStore().fileManager().setFaultInjector([](std::string_view step) {
        return step == "move" ? std::make_error_code(std::errc::not_a_directory) : std::error_code();
    });
    screen->openFile(tile("Plan"));
    screen->updateCurrentFile(true, picture(), std::nullopt, 1, "Kitchen", std::nullopt, std::nullopt);

    EXPECT_TRUE(entry("Plan.qlf"));
    EXPECT_FALSE(entry("Kitchen.qlf"));
    ASSERT_TRUE(tile("Plan"));
    EXPECT_EQ(tile("Plan")->filePath(), "Plan.qlf");
    EXPECT_TRUE(fs::exists(documents() / "Plan.qlf"));
    EXPECT_FALSE(fs::exists(documents() / "Kitchen.qlf"));
    EXPECT_NE(storedCatalogue().find("file=\"Plan.qlf\""), std::string::npos);
}

TEST_F(HandBackTest, AFailedAdoptionEntersNothingAndLeavesTheFile)
{
    // The folder's documents directory is a file: nothing can be moved into it.
    fs::remove_all(documents() / "Walls");
    ASSERT_TRUE(test::writeFile(documents() / "Walls", "not a folder"));
    screen->loadSubFolders(screen->getLoadedFolderWithKey(3));
    const std::string catalogue = storedCatalogue();
    const fs::path made = home.path() / "tmp" / "made.qlf";
    ASSERT_TRUE(test::writeFile(made, "made"));

    EXPECT_FALSE(screen->addNewFile(made, picture(), "Kitchen"));

    EXPECT_EQ(test::readFile(made), "made");
    EXPECT_EQ(storedCatalogue(), catalogue);
    EXPECT_EQ(screen->getXMLTree().getFolderByKey(3)->childCount(), 0u);
    EXPECT_FALSE(tile("Kitchen"));
    EXPECT_FALSE(screen->openedItem());
}

TEST_F(HandBackTest, AFailedCatalogueWriteTakesTheNewDocumentOutAgain)
{
    newDocument("Kitchen");
    whileCatalogueUnwritable([&] { screen->autosaveCurrentFile(std::nullopt, std::nullopt); });

    const auto alert = test::shownAlert();
    ASSERT_TRUE(alert) << "the failed write is told";
    EXPECT_EQ(alert->message(), popup_resources::text("_DLG_CATALOGUE_NOT_SAVED_"));
    EXPECT_FALSE(entry("Kitchen.qlf"));
    EXPECT_FALSE(tile("Kitchen"));
    // The next write holds no trace of it either.
    ASSERT_TRUE(screen->documentLibrary().writeCatalogue());
    EXPECT_EQ(storedCatalogue().find("Kitchen"), std::string::npos);
}

// A computer's create of the name chosen for a new project, while the camera or the picker is open,
// would be overwritten by the project's first save.
TEST_F(HandBackTest, ANewProjectsNameIsHeldFromTheMomentItIsChosenUntilItsRoadIsCancelled)
{
    struct Case {
        const char* name;
        void (FileManagerViewController::*road)(const std::shared_ptr<FMFileView>&);
    };
    const Case cases[] = {
        { "the camera", &FileManagerViewController::openFileTakePhoto },
        { "the picker", &FileManagerViewController::openFileLoadPhotoFromLibrary },
    };
    auto& hold = screen->documentLibrary().writers();
    auto computers = ServerCatalogue::create(screen->documentLibrary());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = screen->createNewFileWithTitle("Fresh", "qlf");
        ASSERT_TRUE(file);
        ((*screen).*c.road)(file);
        const auto path = (documents() / file->filePath()).string();
        EXPECT_TRUE(hold.holds(path));
        std::string diskName;
        EXPECT_EQ(computers->fileServerCreateFileStart(file->filePath(), 0, diskName), -ETXTBSY);

        screen->openFileCanceled();
        EXPECT_FALSE(hold.holds(path));
        const int key = computers->fileServerCreateFileStart(file->filePath(), 0, diskName);
        EXPECT_GT(key, 0);
        computers->fileServerAbandonFile(key, 0);
    }
}

TEST_F(HandBackTest, TappingADocumentWhoseThumbnailIsPendingOrWhileTheEditorIsOpenOpensNothing)
{
    auto other = tile("Other");
    ASSERT_TRUE(other);
    screen->openFile(other); // still the bare frame
    delegate->editorOpen = true;
    screen->openFile(tile("Plan"));
    EXPECT_TRUE(delegate->openedPaths.empty());
    EXPECT_FALSE(screen->openedItem());

    delegate->editorOpen = false;
    screen->openFile(tile("Plan"));
    ASSERT_EQ(delegate->openedPaths.size(), 1u);
    EXPECT_EQ(delegate->openedPaths.front(), (documents() / "Plan.qlf").string());
    EXPECT_EQ(screen->getCurrentFileNote(), "old note");
}

} // namespace

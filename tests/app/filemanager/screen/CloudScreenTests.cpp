#include "tests/app/filemanager/screen/CloudScreenTestSupport.h"

#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/foundation/FMInfoView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Files.h"
#include "tests/support/Patience.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/StandinProcess.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// The queue in a line per record: its code, then its folder key and recursive flag when present.
std::vector<std::string> queued(CloudSynchroniser& sync)
{
    // An unset queue reads as an empty one. Action 8 with folderKey 7 and recursive 1 becomes "8 7
    // 1"; a missing key leaves no gap, so a line of two numbers does not tell which of the two
    // keys was present.
    std::vector<std::string> lines;
    for (const auto& value : sync.queue.koofrQueue.value_or(kit::Value::Array {})) {
        const auto& record = *value.dictionary();
        std::string line = std::to_string(cloud::integerField(record, "action"));
        for (const char* key : { "folderKey", "recursive" })
            if (record.contains(key))
                line += " " + std::to_string(cloud::integerField(record, key));
        lines.push_back(line);
    }
    return lines;
}

// The next download's body stops after its first KiB until the stand-in is told "release".
void holdNextDownload(const test::cloud::StandinProcess& standin, const std::string& mountId)
{
    // Must be set before the download is queued, and after startCloud, because the match is built
    // from the account's mount id. The file has to be longer than 1024 bytes, or nothing is left
    // to hold back.
    standin.control("fault",
        { { "match", "/api/v2/mounts/" + mountId + "/files/get" }, { "mode", "hold" }, { "pieceBytes", 1024 } });
}

// Stops one download midway, checks the tile, the tool bar and the popup in that state, then
// releases it and checks the same tile again at rest.
TEST_F(CloudScreenTest, ADownloadIntoTheOpenFolderArrivesFirstLockedWithItsRingsThenUnlocks)
{
    startCloud();
    openLibrary();
    signIn();
    putCloud("/Quillon/Door.qlf", std::string(32 * 1024, 'd'));
    // The body stops after its first piece until the test lets it go, so the transfer is still under
    // way however long the screenshot and the look at the tool bar take.
    holdNextDownload(*standin, mountId);
    // Read before the download is queued, so that the later difference is this file alone: 32 *
    // 1024 = 32768 bytes.
    const auto storedBefore = screen->sizeOfFiles();
    // Queued by hand rather than found by a pass, so this file's transfer is the one that meets
    // the hold.
    sync().queue.koofrDownloadFile("Door.qlf", 0, 1);

    // Kept beyond the wait so that the checks after the release look at this very tile, not at
    // another with the same title.
    std::shared_ptr<FMFileView> arriving;
    // The tile alone is not enough: progress above zero shows that the first piece has come in,
    // and the hold then keeps the state still for the checks below.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            arriving = paneDocumentTitled("Door");
            return arriving && arriving->progress() > 0;
        },
        test::kPatience));
    EXPECT_EQ(screen->filesView().items().front(), arriving) << "the new document comes first";
    EXPECT_TRUE(arriving->copying());
    EXPECT_TRUE(arriving->locked());
    EXPECT_TRUE(arriving->progressViews().shown());
    EXPECT_EQ(arriving->image(), FMSDCont::shared().imageNamedCached("fm_frameCopy.png"));
    // A tap on a locked document opens nothing.
    host->tap(*arriving);
    // Time for an opening to happen, so that an empty list of opened paths means the tap was
    // refused and not merely unfinished.
    host->advance(0.5);
    EXPECT_TRUE(delegate->openedPaths.empty());

    // The cloud button sits right of the add button, the title after it; its popup names the file.
    auto& toolbar = screen->toolbar();
    ASSERT_NE(toolbar.cloudIndicatorButtonView(), nullptr);
    host->advance(0.3);
    // Exact edges: each view starts where the one to its left ends, without a gap.
    EXPECT_DOUBLE_EQ(toolbar.cloudIndicatorButtonView()->frame().origin.x, toolbar.addButtonView().frame().maxX());
    EXPECT_DOUBLE_EQ(toolbar.titleView().frame().origin.x, toolbar.cloudIndicatorButtonView()->frame().maxX());
    host->tap(*toolbar.cloudIndicatorButtonView());
    host->advance(0.3);
    const auto& info = screen->cloudSide().activityInfoView();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->value().text(), "Door.qlf");
    // The picture is only kept for people to look at; when the host gives none, the case goes on
    // without it.
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-transfer-popup.png");

    // Has to come before waitIdle: a held transfer would keep the synchroniser busy until the wait
    // runs out.
    standin->control("release");
    waitIdle();
    EXPECT_EQ(screen->sizeOfFiles(), storedBefore + 32 * 1024) << "the arrival adds to the storage total";
    EXPECT_FALSE(arriving->locked());
    EXPECT_FALSE(arriving->copying());
    EXPECT_FALSE(arriving->koofrHash().empty());
    EXPECT_FALSE(screen->cloudSide().isItemLocked(*arriving));
    // The button stays for 0.5 s after the last transfer, then goes with its popup.
    host->advance(0.3);
    // 0.3 s after the rest is still within the 0.5 s; the next 0.3 s brings it to 0.6 s, past the
    // limit.
    EXPECT_NE(toolbar.cloudIndicatorButtonView(), nullptr);
    host->advance(0.3);
    EXPECT_EQ(toolbar.cloudIndicatorButtonView(), nullptr);
    EXPECT_EQ(screen->cloudSide().activityPopup(), nullptr);
}

// The document lands two folders down, in Kitchen/Drawers, so the open folder has no tile for it
// and its progress must show on Kitchen, the ancestor that is in the pane.
TEST_F(CloudScreenTest, ADownloadIntoAClosedFolderShowsItsRingOnTheVisibleSubFolderOnly)
{
    startCloud();
    openLibrary();
    signIn();
    putCloud("/Quillon/Kitchen/Drawers/Knob.qlf", std::string(32 * 1024, 'k'));
    holdNextDownload(*standin, mountId);
    sync().queue.koofrDownloadFile("Knob.qlf", 0, 5);
    const auto kitchen = paneFolder(3);
    ASSERT_NE(kitchen, nullptr);
    // The held body keeps the progress above zero while the other tiles are looked at.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return kitchen->progress() > 0; }, 120));
    EXPECT_EQ(paneDocumentTitled("Knob"), nullptr);
    // Compares tiles by identity, so the ring is allowed on Kitchen's tile and nowhere else in the
    // pane.
    for (const auto& item : screen->filesView().items()) {
        if (item != kitchen) {
            EXPECT_FALSE(item->progressViews().shown()) << item->title();
        }
    }
    standin->control("release");
    waitIdle();
    EXPECT_FALSE(kitchen->progressViews().shown());
}

TEST_F(CloudScreenTest, WhatTheCloudDeletesLeavesTheOpenFolder)
{
    startCloud();
    openLibrary();
    signIn();
    // Both tiles are held from before the deletion; once the pane has dropped them, these pointers
    // are the way left to ask whether they still have a superview.
    const auto plan = paneDocumentTitled("Plan 2");
    const auto walls = paneFolder(4);
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(walls, nullptr);
    // Removed on the service's side, not through the screen, so the deletions have to come in from
    // the cloud. The pass is started explicitly to avoid depending on live events.
    standin->control("remove", { { "email", "ann@example.com" }, { "path", "/Quillon/Plan 2.qlf" } });
    standin->control("remove", { { "email", "ann@example.com" }, { "path", "/Quillon/Walls" } });
    sync().pass.syncKoofrMountsAndActivities(false, true);
    waitIdle();
    host->advance(1);

    EXPECT_EQ(paneDocumentTitled("Plan 2"), nullptr);
    EXPECT_EQ(paneFolder(4), nullptr);
    EXPECT_EQ(plan->superview(), nullptr) << "the tile is taken off the pane";
    EXPECT_EQ(walls->superview(), nullptr);
    // Guards against a pane that was simply emptied, which would satisfy the checks above just as
    // well.
    EXPECT_NE(paneDocumentTitled("Plan 1"), nullptr);
    EXPECT_FALSE(screen->getXMLTree().getItemAtPath("Local/Plan 2.qlf"));
    EXPECT_FALSE(screen->getXMLTree().getItemAtPath("Local/Walls"));
    EXPECT_FALSE(std::filesystem::exists(userData() / "Documents/Local/Plan 2.qlf"));
    EXPECT_TRUE(standinBytes("/Quillon/Plan 1.qlf")) << "the rest stays in the cloud";
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-deletions-left-the-pane.png");
}

// Here the deleted folder is the open one, so the screen must also choose another folder to show.
TEST_F(CloudScreenTest, WhatTheCloudDeletesClosesTheFolderOpenInTheBar)
{
    startCloud();
    openLibrary();
    signIn();
    openFolderByKey(4);
    ASSERT_NE(screen->folder(), nullptr);
    ASSERT_EQ(screen->folder()->xmlKey(), 4);
    const auto walls = barTile(4);
    ASSERT_NE(walls, nullptr);
    // The neighbour the user sees just before the open folder in the bar: its parent.
    const auto& bar = screen->foldersView().items();
    const auto at = std::find(bar.begin(), bar.end(), walls);
    // Keeps at - 1 inside the list: a tile that stood first would have no neighbour before it.
    ASSERT_NE(at, bar.begin());
    const auto neighbour = *(at - 1);
    // Pins the neighbour to key 1, so that the later check for key 1 really tests the move to the
    // neighbour.
    ASSERT_EQ(neighbour->xmlKey(), 1);

    standin->control("remove", { { "email", "ann@example.com" }, { "path", "/Quillon/Walls" } });
    sync().pass.syncKoofrMountsAndActivities(false, true);
    waitIdle();
    host->advance(1);

    EXPECT_EQ(barTile(4), nullptr);
    EXPECT_EQ(walls->superview(), nullptr) << "the tile is taken off the bar";
    ASSERT_NE(screen->folder(), nullptr) << "a folder stays open";
    EXPECT_EQ(screen->folder()->xmlKey(), 1) << "the neighbour before it opens";
    EXPECT_NE(paneDocumentTitled("Plan 1"), nullptr) << "the pane shows the neighbour's documents";
    EXPECT_FALSE(screen->getXMLTree().getItemAtPath("Local/Walls"));
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-deletion-closed-the-open-folder.png");
}

// Takes one shared folder, "Team" with key 7, through both directions of the switch, building a
// fresh screen, catalogue and set of files for each row.
TEST_F(CloudScreenTest, SwitchingSynchronisationOfASharedFolder)
{
    // In permissionsBefore and permissionsAfter, 0 is a folder that synchronises and 2 one that is
    // switched off.
    struct Case {
        const char* name;
        bool synch;
        int permissionsBefore;
        const char* hash; // of the folder's document
        int permissionsAfter;
        // Written as queued() prints it: "8 7 1" is action 8 on folder key 7 with the recursive
        // flag 1.
        std::vector<std::string> queue;
        // Whether the folder loses its children, in the catalogue and on disk; the folder itself
        // stays in every row.
        bool emptied;
        // Whether an alert is shown, which is the case when switching off is refused.
        bool told;
    };
    // Switching on queues work only if the folder was off. Switching off empties the folder only
    // if its document has a real hash; with an empty hash or "updateRequired" the cloud may lack
    // the latest bytes, so permissions stay 0, the files stay and the user is told.
    const Case cases[] = {
        { "on, was off", true, 2, "h1", 0, { "8 7 1" }, false, false },
        { "on, was on", true, 0, "h1", 0, {}, false, false },
        { "off, all in the cloud", false, 0, "h1", 2, {}, true, false },
        { "off, was off", false, 2, "h1", 2, {}, false, false },
        { "off, a document never uploaded", false, 0, "", 0, {}, false, true },
        { "off, an upload failed", false, 0, "updateRequired", 0, {}, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's screen goes first, so that it is not alive while the device, the
        // defaults and the catalogue change under it.
        screen.reset();
        useDevice("iphone-x");
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        // The queue is stored in the user defaults and would outlive the screen: the "8 7 1" of
        // the first row could otherwise turn up in the second, which expects nothing queued.
        kit::UserDefaults::standard()->removeObjectForKey(CloudActionQueue::kQueueKey);
        writeCatalogue(kit::format(R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES"></Folder>)"
                                   R"(<Folder key="2" title="Shared" isRoot="YES"><Folder key="7" title="Team" )"
                                   R"(color="3" thumbnail="team.png" permissions="%d"><Folder key="8" title="Docs">)"
                                   R"(</Folder><File key="1" title="Roof" file="Roof.qlf" koofrHash="%@"></File>)"
                                   R"(</Folder></Folder></XML>)",
            c.permissionsBefore, c.hash));
        // The disk is made to match the catalogue just written, so that the checks below can tell
        // emptied from kept in both places.
        const auto documents = userData() / "Documents/Shared/Team";
        std::filesystem::create_directories(documents / "Docs");
        std::ofstream(documents / "Roof.qlf") << "roof";
        storeCloudSignIn();
        open();
        openFolderByKey(2);
        const auto team = std::dynamic_pointer_cast<FMFolderView>(paneFolder(7));
        ASSERT_NE(team, nullptr);

        screen->synchFolder(team, c.synch);
        host->advance(0.5);

        // Looked up again by key after the switch, since the switch may have changed the tree.
        const auto* element = screen->getXMLTree().getFolderByKey(7);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->intAttribute("permissions"), c.permissionsAfter);
        // The tile carries its own copy of the value, which must agree with the catalogue's.
        EXPECT_EQ(team->permissions(), c.permissionsAfter);
        EXPECT_EQ(element->intAttribute("color"), 3) << "the folder keeps its colour";
        EXPECT_EQ(element->attribute("title"), "Team");
        EXPECT_EQ(queued(sync()), c.queue);
        EXPECT_EQ(element->childCount() == 0, c.emptied);
        EXPECT_EQ(std::filesystem::exists(documents / "Roof.qlf"), !c.emptied);
        EXPECT_EQ(std::filesystem::exists(documents / "Docs"), !c.emptied);
        const auto alert = test::shownAlert();
        EXPECT_EQ(alert != nullptr, c.told);
        // An alert left up would still be found by the next row: the last row could then pass on
        // the alert of the row before it.
        if (alert)
            alert->dismissWithClickedButtonIndex(0, false);
    }
}

// The note belongs to a folder with permissions 2, not to the shared root above it, so the root is
// opened first and must show none. Both devices are tried because the layout is worked out from
// the pane's size.
TEST_F(CloudScreenTest, AFolderNotSynchronisingShowsItsNoteAndStartSynchingTakesItBack)
{
    for (const char* device : { "iphone-x", "ipad" }) {
        SCOPED_TRACE(device);
        screen.reset();
        useDevice(device);
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        kit::UserDefaults::standard()->removeObjectForKey(CloudActionQueue::kQueueKey);
        writeCatalogue(R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES"></Folder>)"
                       R"(<Folder key="2" title="Shared" isRoot="YES"><Folder key="7" title="Team" )"
                       R"(permissions="2"></Folder></Folder></XML>)");
        storeCloudSignIn();
        open();
        openFolderByKey(2);
        EXPECT_EQ(screen->cloudSide().notSynchingNote(), nullptr);
        openFolderByKey(7);
        auto* note = screen->cloudSide().notSynchingNote();
        auto* button = screen->cloudSide().startSynchingButton();
        ASSERT_NE(note, nullptr);
        ASSERT_NE(button, nullptr);
        const auto pane = screen->filesView().bounds().size;
        // Both views lie one pane width to the right. For a pane 400 wide and 600 high the note is
        // at (420, 200), 360 by 70, and the button at (475, 290), 250 by 40: centred, and 20 below
        // the note's lower edge at 270.
        EXPECT_EQ(note->frame(), kit::Rect::make(pane.width + 20, pane.height / 2 - 100, pane.width - 40, 70));
        EXPECT_EQ(
            button->frame(), kit::Rect::make(pane.width + (pane.width - 250) / 2, note->frame().maxY() + 20, 250, 40));
        if (auto png = host->screenshot())
            test::keepArtefact(*png, kit::format("cloud-folder-not-synching-%@.png", device).c_str());

        // The button must do what switching the folder on does: permissions go from 2 to 0 and the
        // same single record is queued.
        host->tap(*button);
        host->advance(0.5);
        EXPECT_EQ(screen->getXMLTree().getFolderByKey(7)->intAttribute("permissions"), 0);
        EXPECT_EQ(queued(sync()), std::vector<std::string> { "8 7 1" });
        EXPECT_EQ(screen->cloudSide().notSynchingNote(), nullptr);
        EXPECT_EQ(screen->cloudSide().startSynchingButton(), nullptr);
    }
}

// Needs startCloud although nothing is transferred by hand, because the address in the note comes
// from the configured service's host.
TEST_F(CloudScreenTest, AnEmptySharedRootInvitesToTheWebAddressUntilAShareArrives)
{
    startCloud();
    kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
    writeCatalogue(R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES"></Folder>)"
                   R"(<Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)");
    storeCloudSignIn();
    open();
    openFolderByKey(2);
    auto* note = screen->cloudSide().noSharedFoldersNote();
    ASSERT_NE(note, nullptr);
    EXPECT_NE(note->text().find("https://" + standin->host), std::string::npos) << note->text();
    const auto pane = screen->filesView().bounds().size;
    EXPECT_EQ(note->frame(), kit::Rect::make(pane.width + 20, pane.height / 2 - 110, pane.width - 40, 150));
    const auto png = host->screenshot();
    // Required here, unlike the pictures kept elsewhere, because the pixels are examined below.
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "cloud-shared-empty.png");
    // The address is set apart: bold, in the selection colour, where it stands in the text.
    ASSERT_EQ(note->textRuns().size(), 1u);
    const auto& run = note->textRuns().front();
    // Cutting the run out of the text proves that it covers the whole address and nothing around
    // it.
    EXPECT_EQ(note->text().substr(run.start, run.length), "https://" + standin->host);
    ASSERT_TRUE(run.font);
    EXPECT_EQ(run.font->pointSize(), 18);
    const kit::Color accent = FMSDCont::shared().defaultSelectionColor();
    const auto image = kit::Image::decode(*png);
    ASSERT_TRUE(image);
    std::vector<std::uint8_t> rgba;
    image->copyPremultipliedRGBA(rgba);
    // Pixels per point: an image 1125 pixels wide for a window 375 points wide gives 3.
    const double scale = image->pixelWidth() / host->window().bounds().width();
    int accentPixels = 0;
    // Takes one sample per point, not per pixel, so at a scale of 3 it reads one pixel in nine.
    // That is enough for a count with a low threshold.
    for (double y = 0; y < note->bounds().height(); y += 1)
        for (double x = 0; x < note->bounds().width(); x += 1) {
            // From the note's own coordinates to the window's, which are the ones the screenshot
            // is scaled from.
            const auto at = note->convertPointToView({ x, y }, nullptr);
            const auto px = static_cast<int>(at.x * scale);
            const auto py = static_cast<int>(at.y * scale);
            // Points of the note that fall outside the picture are skipped, as their index would
            // miss the buffer or hit another row.
            if (px < 0 || py < 0 || px >= image->pixelWidth() || py >= image->pixelHeight())
                continue;
            // Four bytes per pixel, row after row: with a width of 1125, pixel (10, 2) starts at
            // (2 * 1125 + 10) * 4 = 9040.
            const auto index = (static_cast<std::size_t>(py) * static_cast<std::size_t>(image->pixelWidth())
                                   + static_cast<std::size_t>(px))
                * 4;
            // Each channel may be off by less than 30 of 255, which lets slightly blended glyph
            // pixels count as well.
            if (std::abs(rgba[index] - accent.red * 255) < 30 && std::abs(rgba[index + 1] - accent.green * 255) < 30
                && std::abs(rgba[index + 2] - accent.blue * 255) < 30)
                ++accentPixels;
        }
    EXPECT_GT(accentPixels, 30) << "the address drawn in the selection colour";

    // A share arriving from the cloud takes the note away.
    CatalogueFolderFields fields;
    fields.title = "Team";
    // Changing the catalogue does not stand for the whole arrival: the cloud side is told
    // separately, with the new folder's key and its parent's, and then drops the note.
    const int key = screen->getXMLTree().insertFolderToFolder(2, fields, 0);
    screen->cloudSide().folderArrived(key, 2);
    EXPECT_EQ(screen->cloudSide().noSharedFoldersNote(), nullptr);
}

// Every file and folder of the account below `folder`, each with its content hash.
std::set<std::string> cloudTree(const test::cloud::StandinProcess& standin, const std::string& token,
    const std::string& mount, const std::string& folder)
{
    // Goes down folder by folder and collects "path hash" entries in a set, so two trees compare
    // equal whatever order the service lists them in. A failed listing gives the same empty result
    // as an empty folder, so callers should check that an expected entry is there.
    std::set<std::string> found;
    // Only spaces are escaped: "/Quillon/New folder" becomes "/Quillon/New%20folder". Names with
    // other reserved characters would need more.
    std::string query;
    for (const char c : folder)
        query += c == ' ' ? std::string("%20") : std::string(1, c);
    const auto listed = standin.call("GET", "/api/v2/mounts/" + mount + "/files/list?path=" + query, token).json();
    if (!listed.is_object() || !listed.contains("files"))
        return found;
    for (const auto& item : listed["files"]) {
        const std::string path = folder + "/" + item.value("name", "");
        found.insert(path + " " + item.value("hash", ""));
        // Only the path is handed down, unescaped; each level escapes it anew for its own request.
        if (item.value("type", "") == "dir")
            found.merge(cloudTree(standin, token, mount, path));
    }
    return found;
}

TEST_F(CloudScreenTest, AFolderMadeAndNamedOnAnotherDeviceTakesItsPlaceInTheOrderShown)
{
    startCloud();
    openLibrary();
    signIn();
    screen->orderBy(1, 0);
    // Titles in the order the pane shows them, which is what this case compares.
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (const auto& item : screen->filesView().items())
            shown.push_back(item->title());
        return shown;
    };
    const auto pass = [&] {
        sync().pass.syncKoofrMountsAndActivities(false, true);
        waitIdle();
        host->advance(1);
    };
    // The other device makes a folder under its first name and then gives it the typed one.
    for (const char* name : { "Aaa", "Abb" }) {
        SCOPED_TRACE(name);
        putCloud("/Quillon/New folder");
        // Brings the folder in under its first name, so that the next pass meets a rename of a
        // folder already known here and not a new one. The rename also frees "New folder" for the
        // second round.
        pass();
        const auto renamed = standin->call("PUT",
            "/api/v2/mounts/" + mountId + "/files/rename?path=/Quillon/New%20folder", token, { { "name", name } });
        // Integer division accepts the whole 2xx range: 200 and 204 both give 2.
        ASSERT_EQ(renamed.status / 100, 2) << renamed.body;
        pass();
        const auto arrived = titles();
        // Without this, a folder that never arrived would go unnoticed, since both lists would
        // lack it and still be equal.
        ASSERT_NE(std::find(arrived.begin(), arrived.end(), name), arrived.end());
        // What loading the folder again would show.
        screen->orderBy(1, 0);
        EXPECT_EQ(arrived, titles());
    }
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-folders-arrive-in-name-order.png");
}

// Damages the catalogue and the disk in two ways, repairs them, and then proves by the account's
// tree and by the request log that nothing was sent or deleted.
TEST_F(CloudScreenTest, ARepairWhileSignedInLeavesTheCloudAsItIs)
{
    startCloud();
    openLibrary();
    signIn(); // the sign-in's pass takes the library up
    const auto before = cloudTree(*standin, token, mountId, "/Quillon");
    // Makes sure the first listing worked and the library is up; two empty trees would also
    // compare equal at the end.
    ASSERT_TRUE(before.contains("/Quillon/Plan 1.qlf " + kit::md5Hex("1"))) << before.size();
    // Marks the end of the sign-in's own traffic, whose uploads must not count against the repair.
    const auto requestsBefore = standin->control("requests").json().size();

    // The catalogue no longer matches the disk: a document's file is gone, and another document's
    // entry is lost.
    std::filesystem::remove(userData() / "Documents/Local/Plan 1.qlf");
    const auto* lost = screen->getXMLTree().getItemAtPath("Local/Plan 2.qlf");
    ASSERT_TRUE(lost);
    // The key is read while the entry exists; the pointer must not be used once the entry is
    // removed.
    const int lostKey = lost->intAttribute("key");
    // Made as a maintenance change, so that the loss counts as damage to the index and not as the
    // user deleting the document.
    bool removed = false;
    screen->documentLibrary().feed().changeAs(
        ChangeOrigin::maintenance, [&] { removed = screen->getXMLTree().removeFileWithKey(lostKey, 1); });
    ASSERT_TRUE(removed);
    screen->rebuildLocalFileStructure();
    // Advances the screen and runs the loop in turn, so that both the screen's timing and the
    // background work move on; the steady clock ends the attempt after 60 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto told = [&] { return test::shownAlert() && test::shownAlert()->message() == "File index rebuilt"; };
    while (!told() && std::chrono::steady_clock::now() < deadline) {
        host->advance(0.05);
        kit::RunLoop::main().runUntil(told, 0.02);
    }
    ASSERT_TRUE(told());
    // The repair follows the disk: the entry without a file goes, and the file without an entry
    // gets one again.
    EXPECT_FALSE(screen->getXMLTree().getItemAtPath("Local/Plan 1.qlf"));
    EXPECT_TRUE(screen->getXMLTree().getItemAtPath("Local/Plan 2.qlf"));
    waitIdle();
    // The next pass brings the cloud's copy back and sends nothing.
    sync().pass.syncKoofrMountsAndActivities(true, true);
    waitIdle();

    EXPECT_EQ(cloudTree(*standin, token, mountId, "/Quillon"), before);
    const auto requests = standin->control("requests").json();
    // Starts at the first request made after the count was taken.
    for (std::size_t index = requestsBefore; index < requests.size(); ++index) {
        const std::string path = requests[index].value("path", "");
        EXPECT_EQ(path.find("/files/put"), std::string::npos) << path;
        EXPECT_EQ(path.find("/files/remove"), std::string::npos) << path;
    }
    EXPECT_EQ(test::readFile(userData() / "Documents/Local/Plan 1.qlf"), "1");
    // The document whose entry was remade must be matched with the cloud's copy; fetched as a
    // stranger, it could land beside the original under a second name.
    EXPECT_FALSE(std::filesystem::exists(userData() / "Documents/Local/Plan 2 2.qlf"));
}

// Locks the document before the editor hands it back and never unlocks it itself, so the upload
// has to be queued and get through regardless of the lock, by either road.
TEST_F(CloudScreenTest, AnEditorHandBackSendsTheDocumentUpEvenWhileATransferHoldsIt)
{
    struct Case {
        const char* name;
        bool picture; // a closing picture takes the final road, none the note road
    };
    const Case cases[] = { { "final update", true }, { "note road", false } };
    startCloud();
    openLibrary();
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = paneDocumentTitled("Plan 1");
        ASSERT_NE(plan, nullptr);
        const int key = static_cast<int>(plan->xmlKey());
        // A tile opens only once it shows its thumbnail, which the worker makes in the background.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return idle() && standinBytes("/Quillon/Plan 1.qlf").has_value() && screen->thumbnailWorkerIdle(); },
            120));
        // The text differs per round, so the second round cannot be satisfied by the bytes the
        // first one uploaded.
        const std::string edited = std::string("edited on the ") + c.name;
        screen->openFile(plan);
        ASSERT_EQ(screen->openedItem(), plan);
        // The temporary stream closes at the end of this statement, so the new bytes are on disk
        // before the hand-back.
        std::ofstream(userData() / "Documents/Local/Plan 1.qlf", std::ios::trunc) << edited;
        sync().transfers.lockFileWithKey(key, std::nullopt, 1);
        if (c.picture) {
            kit::BitmapContext bitmap(kit::Size { 60, 40 }, true, 1);
            bitmap.context().setFillColor(kit::Color::rgb(0, 0.5, 1));
            bitmap.context().fillRect(kit::Rect::make(0, 0, 60, 40));
            screen->updateCurrentFile(
                true, bitmap.makeImage(), std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt);
        } else {
            screen->updateCurrentFile(true, std::nullopt, std::nullopt, 1, std::nullopt, "its note", std::nullopt);
        }
        // Checked before the run loop turns again, while the queued upload cannot yet have
        // finished.
        EXPECT_FALSE(idle()) << "the upload is queued";
        // Rest alone could be reached with the old bytes still in the account, so both conditions
        // must hold at once; a failure prints what the account holds.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return idle() && standinBytes("/Quillon/Plan 1.qlf") == edited; }, test::kPatience))
            << standinBytes("/Quillon/Plan 1.qlf").value_or("(none)");
        waitIdle();
    }
}

} // namespace

/*
 * Drives the store's operations on small worlds built for each test or case, and checks the result
 * from several sides: titles in order, bytes, thumbnails, the catalogue's text and what the
 * listeners were told. Many tests end by comparing the catalogued paths with those on disk, which
 * catches both stray files and entries without one. Where nothing may change, the tree's whole
 * text is compared with a copy taken beforehand. The clipboard tests set the records, and mostly
 * the state, before pasting, since the paste reads both and may rewrite them.
 */
#include "tests/app/library/StoreWorld.h"
#include "tests/support/Files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(StoreOperations, CopyIntoItsOwnFolderGivesACopyRightAfterTheSource)
{
    test::StoreWorld world;
    const int plan = world.addDocument(world.local, "Plan");
    world.addDocument(world.local, "Other");

    const int copy = world.operations->copyFile(plan, world.local, world.local, false);

    ASSERT_NE(copy, 0);
    // The copy goes in between the two documents; one merely appended would come after Other.
    EXPECT_EQ(world.titlesIn(world.local), (Strings { "Plan", "Plan copy", "Other" }));
    const auto made = world.file(copy, world.local);
    EXPECT_EQ(made.filePath, "Plan copy.qlf");
    EXPECT_EQ(made.koofrHash, "");
    // A thumbnail name of its own keeps the copy's picture apart from the source's.
    EXPECT_NE(made.thumbnailPath, world.file(plan, world.local).thumbnailPath);
    EXPECT_TRUE(world.hasThumbnailFile(copy, world.local));
    EXPECT_EQ(world.bytesOf(copy, world.local), "bytes of Plan");
    EXPECT_EQ(world.told->changes, (Strings { "added 1/3 from 1/1" }));
}

TEST(StoreOperations, MovesBesideADocumentOfTheSameNameUnderAFreeName)
{
    test::StoreWorld world;
    const int kitchen = world.addFolder(world.local, "Kitchen");
    world.addDocument(kitchen, "Plan", "kitchen plan");
    auto moving = world.file(world.addDocument(world.local, "Plan", "local plan"), world.local);
    const auto oldThumbnail = moving.thumbnailPath;

    // The move rewrites the record handed in: afterwards it holds the new path, title, thumbnail
    // and key, and the checks below look the document up through it.
    ASSERT_TRUE(world.operations->moveFile(moving, world.folder(kitchen)));

    // A move onto a taken name counts up, from "Plan" to "Plan 2", while a copy within one folder
    // gets "Plan copy".
    EXPECT_EQ(moving.filePath, "Plan 2.qlf");
    EXPECT_EQ(moving.title, "Plan 2");
    EXPECT_EQ(moving.koofrHash, "");
    EXPECT_NE(moving.thumbnailPath, oldThumbnail);
    EXPECT_EQ(world.file(moving.xmlKey, kitchen), moving);
    // The moved document is placed before the one that was already in the folder.
    EXPECT_EQ(world.titlesIn(kitchen), (Strings { "Plan 2", "Plan" }));
    EXPECT_EQ(world.titlesIn(world.local), (Strings { "Kitchen" }));
    // The two documents began with different bytes, so this shows that the right one arrived under
    // the new name.
    EXPECT_EQ(world.bytesOf(moving.xmlKey, kitchen), "local plan");
    EXPECT_TRUE(world.hasThumbnailFile(moving.xmlKey, kitchen));
}

namespace {

// Gives the folder a composed picture on disk, as the file manager stores one; its path.
fs::path givePicture(test::StoreWorld& world, int folderKey)
{
    auto fields = CatalogueFolderFields::of(world.folder(folderKey));
    // A folder's picture belongs to its parent's directory: both the name and the path below are
    // worked out from the parent's key, not from the folder's own.
    fields.thumbnail = world.tree().getThumbnailFileName(world.tree().getParentKey(folderKey));
    // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
    EXPECT_TRUE(world.tree().updateFolderWithKey(folderKey, fields));
    const auto parent = *world.tree().getFolderPath(world.tree().getParentKey(folderKey));
    const auto path = fs::path(world.store->folders().userDataFolder()) / "Thumbnails" / parent / *fields.thumbnail;
    test::writeFile(path, "picture");
    return path;
}

} // namespace

// A folder's picture shows its subfolders' documents: a document or folder leaving or entering one
// leaves no picture above it showing what was there before.
TEST(StoreOperations, AMoveDropsThePicturesOfEveryFolderAboveWhatChanged)
{
    for (const bool folderMoved : { false, true }) {
        SCOPED_TRACE(folderMoved ? "a folder moved" : "a document moved");
        test::StoreWorld world;
        const int archive = world.addFolder(world.local, "Archive");
        const int notes = world.addFolder(archive, "Notes");
        const int old = world.addFolder(notes, "Old");
        const int kitchen = world.addFolder(world.local, "Kitchen");
        const int walls = world.addFolder(kitchen, "Walls");
        const int plan = world.addDocument(old, "Plan");
        const int inner = world.addFolder(old, "Inner");
        world.addDocument(inner, "Memo");
        // These are the folders on the way down to the source, Old, and to the target, Walls. Each
        // loses or gains something beneath it in either case, so all five pictures must go.
        const fs::path pictures[] = { givePicture(world, archive), givePicture(world, notes), givePicture(world, old),
            givePicture(world, kitchen), givePicture(world, walls) };

        // Either the folder Inner or the document Plan leaves Old for Walls; the folders above are
        // the same both times.
        if (folderMoved)
            ASSERT_TRUE(world.operations->moveSubFolder(world.folder(inner), world.folder(walls)));
        else {
            auto moving = world.file(plan, old);
            ASSERT_TRUE(world.operations->moveFile(moving, world.folder(old), world.folder(walls)));
        }

        for (const auto& picture : pictures)
            EXPECT_FALSE(fs::exists(picture)) << picture;
    }
}

// A moved folder takes its picture along: from where the catalogue names it, whatever the record
// handed in says (a tile's lacks a picture composed again under the name it had), and over what a
// move before left under that name where it goes. Left behind, the picture is named by nothing;
// kept from arriving, the folder shows what an older one was.
TEST(StoreOperations, AMovedFolderTakesItsPictureAlong)
{
    for (const bool leftoverWhereItGoes : { false, true }) {
        SCOPED_TRACE(leftoverWhereItGoes ? "a leftover where it goes" : "a record without the picture's name");
        test::StoreWorld world;
        const int kitchen = world.addFolder(world.local, "Kitchen");
        const int walls = world.addFolder(world.local, "Walls");
        world.addDocument(walls, "Plan");
        const auto picture = givePicture(world, walls);
        // Where the picture has to end up: the file name stays, and the directory changes from
        // that of Local to that of Kitchen, the new parent.
        const auto moved = fs::path(world.store->folders().userDataFolder()) / "Thumbnails"
            / *world.tree().getFolderPath(kitchen) / picture.filename();
        // A copy of the record, so clearing its picture name below leaves the catalogue's entry as
        // it was.
        auto record = world.folder(walls);
        if (leftoverWhereItGoes)
            test::writeFile(moved, "older picture");
        else
            record.thumbnailPath.clear();

        ASSERT_TRUE(world.operations->moveSubFolder(record, world.folder(kitchen)));

        EXPECT_FALSE(fs::exists(picture));
        // Reading the content, and not just finding a file, tells the picture that moved from the
        // leftover "older picture".
        EXPECT_EQ(test::readFile(moved), "picture");
    }
}

TEST(StoreOperations, FolderCopyKeepsOrderItsOwnPasscodeAndGivesNewThumbnails)
{
    test::StoreWorld world;
    const int walls = world.addFolder(world.local, "Walls", "secret");
    const int kitchen = world.addFolder(world.local, "Kitchen");
    int keys[3] = {};
    // The keys are kept in title order, so that index 0 to 2 below pairs each copy with its
    // source.
    for (int index = 0; const char* title : { "A", "B", "C" })
        keys[index++] = world.addDocument(walls, title);
    const int inner = world.addFolder(walls, "Inner");
    world.addDocument(inner, "D");
    world.operations->setOpenFolderKey(kitchen);

    const int copy = world.operations->copyFolder(walls, kitchen, false);

    ASSERT_NE(copy, 0);
    EXPECT_EQ(world.titlesIn(copy), (Strings { "A", "B", "C", "Inner" }));
    EXPECT_EQ(world.folder(copy).password, "secret");
    EXPECT_EQ(world.folder(copy).passwordType, 2);
    for (int index = 0; index < 3; ++index) {
        // The copies' keys are read from the tree by position. This relies on the title check
        // above: the first three children are the documents, and Inner comes after them.
        const auto made = world.file(world.tree().getFolderByKey(copy)->child(index).intAttribute("key"), copy);
        SCOPED_TRACE(made.title);
        EXPECT_EQ(made.koofrHash, "");
        EXPECT_NE(made.thumbnailPath, world.file(keys[index], walls).thumbnailPath);
        EXPECT_TRUE(world.hasThumbnailFile(made.xmlKey, copy));
        EXPECT_EQ(world.bytesOf(made.xmlKey, copy), world.bytesOf(keys[index], walls));
    }
    EXPECT_EQ(world.cataloguedPaths(), world.pathsOnDisk());
    // A duplicate lies right after its source, titled as a copy.
    const int duplicate = world.operations->copyFolder(walls, world.local, false);
    EXPECT_EQ(world.titlesIn(world.local), (Strings { "Walls", "Walls copy", "Kitchen" }));
    EXPECT_EQ(world.titlesIn(duplicate), (Strings { "A", "B", "C", "Inner" }));
}

TEST(StoreOperations, RefusesToDeleteARootFolder)
{
    test::StoreWorld world;
    world.addDocument(world.local, "Plan");
    const auto before = world.tree().xmlData();

    // The refusal has to come before anything is touched, so the checks below expect both the tree
    // and the files to be intact.
    EXPECT_FALSE(world.operations->deleteFolderWithKey(world.local));

    EXPECT_EQ(world.tree().xmlData(), before);
    EXPECT_EQ(world.cataloguedPaths(), world.pathsOnDisk());
}

TEST(StoreOperations, DeletesDocumentsAndFoldersWithTheirFiles)
{
    test::StoreWorld world;
    const int kitchen = world.addFolder(world.local, "Kitchen");
    world.addDocument(kitchen, "A");
    const int plan = world.addDocument(world.local, "Plan");
    // Asked for before the delete, because the path is worked out from the document's entry, which
    // is gone afterwards.
    const auto thumbnail = *world.store->paths().getFullThumbnailPathOfFile(world.file(plan, world.local), world.local);

    EXPECT_TRUE(world.operations->deleteFileWithKey(plan, world.local));
    // Kitchen still holds a document, so deleting it must take the contents along.
    EXPECT_TRUE(world.operations->deleteFolderWithKey(kitchen));

    EXPECT_EQ(world.titlesIn(world.local), Strings {});
    EXPECT_FALSE(fs::exists(thumbnail));
    EXPECT_EQ(world.cataloguedPaths(), world.pathsOnDisk());
    EXPECT_TRUE(world.told->failures.empty());
}

namespace {

struct PasteCase {
    const char* name;
    bool cut;
    bool folderRecord; // else the document "Plan" of Local
    const char* destination; // "Local", "Walls" (the folder record's own folder) or "Walls/Inner"
    Strings localTitles;
    // Titles told as refused. A refusal is kept apart from a failure: the failures stay empty in
    // every case.
    Strings refused;
};

} // namespace

TEST(StoreOperations, PastesTheClipboard)
{
    const PasteCase cases[] = {
        { "a cut document into its own folder changes nothing", true, false, "Local", { "Walls", "Plan" }, {} },
        { "a copied document into its own folder is duplicated", false, false, "Local",
            { "Walls", "Plan", "Plan copy" }, {} },
        { "a cut folder into its own folder is refused", true, true, "Walls/Inner", { "Walls", "Plan" }, { "Walls" } },
        { "a copied folder into itself is refused", false, true, "Walls", { "Walls", "Plan" }, { "Walls" } },
        { "a cut folder into its own parent changes nothing", true, true, "Local", { "Walls", "Plan" }, {} },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        test::StoreWorld world;
        const int walls = world.addFolder(world.local, "Walls");
        const int inner = world.addFolder(walls, "Inner");
        const int plan = world.addDocument(world.local, "Plan");
        const auto before = world.tree().xmlData();
        auto& operations = *world.operations;
        operations.clipboard() = { entry.folderRecord ? StoreOperations::folderRecord(walls, world.local)
                                                      : StoreOperations::fileRecord(plan, world.local) };
        operations.setClipboardState(entry.cut ? kClipboardCut : kClipboardCopy);
        const std::string destination = entry.destination;
        // Any name other than "Local" and "Walls" ends up as Inner, so a new destination in the
        // table needs a branch here.
        const int key = destination == "Local" ? world.local : destination == "Walls" ? walls : inner;

        operations.pasteFromClipboardToFolder(key);

        EXPECT_EQ(world.titlesIn(world.local), entry.localTitles);
        EXPECT_EQ(world.told->refusedPastes, entry.refused);
        // Two titles mean that nothing was to change, so the whole tree is compared. The duplicate
        // case expects three and is left out.
        if (entry.localTitles.size() == 2) {
            EXPECT_EQ(world.tree().xmlData(), before);
        }
        EXPECT_EQ(world.cataloguedPaths(), world.pathsOnDisk());
        EXPECT_TRUE(world.told->failures.empty());
    }
}

TEST(StoreOperations, ACutPasteLeavesCopyRecordsSoASecondPasteDuplicates)
{
    test::StoreWorld world;
    const int walls = world.addFolder(world.local, "Walls");
    const int kitchen = world.addFolder(world.local, "Kitchen");
    world.addDocument(walls, "Inside");
    const int plan = world.addDocument(world.local, "Plan");
    const int note = world.addDocument(world.local, "Note");
    auto& operations = *world.operations;
    operations.clipboard() = { StoreOperations::fileRecord(plan, world.local),
        StoreOperations::fileRecord(note, world.local), StoreOperations::folderRecord(walls, world.local) };
    operations.setClipboardState(kClipboardCut);

    operations.pasteFromClipboardToFolder(kitchen);

    EXPECT_EQ(world.titlesIn(kitchen), (Strings { "Plan", "Note", "Walls" }));
    EXPECT_EQ(world.titlesIn(world.local), (Strings { "Kitchen" }));
    // The originals have left Local, so the state turns from cut to copy along with the records;
    // another paste then copies and does not move.
    EXPECT_EQ(operations.clipboardState(), kClipboardCopy);
    // The records must name the entries now in Kitchen. The comparison minds the order, so
    // document key 2 has to come before key 1.
    const kit::Value::Array expected = { StoreOperations::fileRecord(2, kitchen),
        StoreOperations::fileRecord(1, kitchen),
        StoreOperations::folderRecord(world.tree().getFolderByKey(kitchen)->child(2).intAttribute("key"), kitchen) };
    EXPECT_EQ(operations.clipboard(), expected);

    // The records now point into the very folder being pasted into, so each entry is duplicated
    // and its copy lies right after it.
    operations.pasteFromClipboardToFolder(kitchen);

    EXPECT_EQ(world.titlesIn(kitchen), (Strings { "Plan", "Plan copy", "Note", "Note copy", "Walls", "Walls copy" }));
    EXPECT_EQ(world.cataloguedPaths(), world.pathsOnDisk());
    // This test never writes the catalogue itself, so the file is there without a call from here.
    EXPECT_EQ(fs::exists(fs::path(world.store->folders().userDataFolder()) / "Files.xml"), true);
}

// What the listeners keep for a cut document follows it to its copy only once the original's file
// is gone, and is told while the original's entry is still there to read: an original the disk
// keeps stays a document of its own beside its copy.
TEST(StoreOperations, ACutTellsEachDocumentsMoveOnceItsOriginalIsGoneFromTheDisk)
{
    struct Case {
        const char* name;
        bool folder; // "Walls", holding "A", "B" and "Inner/C"; else the document "Plan"
        bool removalFails;
        // Titles in sorted order, as the test sorts what it was told before comparing. Empty means
        // that no move may be told.
        Strings moved;
    };
    const Case cases[] = {
        { "a document", false, false, { "Plan" } },
        { "a folder, each document in it", true, false, { "A", "B", "C" } },
        { "a document whose original stays", false, true, {} },
        { "a folder whose original stays", true, true, {} },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        test::StoreWorld world;
        const int kitchen = world.addFolder(world.local, "Kitchen");
        const int walls = world.addFolder(world.local, "Walls");
        world.addDocument(walls, "A");
        world.addDocument(walls, "B");
        world.addDocument(world.addFolder(walls, "Inner"), "C");
        const int plan = world.addDocument(world.local, "Plan");
        Strings moved;
        // Runs in the middle of the paste, at the moment a move is told. Its checks count only if
        // it is called, which the comparison of the collected titles makes sure of.
        world.told->moving = [&](int fileKey, int folderKey, int oldKey, int oldFolderKey) {
            const auto original = world.file(oldKey, oldFolderKey);
            const auto originalPath = world.store->paths().getFullPathOfFile(original, oldFolderKey);
            EXPECT_FALSE(original.filePath.empty()) << "the original's entry is gone";
            EXPECT_TRUE(originalPath && !fs::exists(*originalPath)) << "the original's file is still there";
            // The copy must be complete by now, since the original's file is already gone.
            EXPECT_EQ(world.bytesOf(fileKey, folderKey), "bytes of " + original.title);
            moved.push_back(original.title);
        };
        auto& operations = *world.operations;
        operations.clipboard() = { entry.folder ? StoreOperations::folderRecord(walls, world.local)
                                                : StoreOperations::fileRecord(plan, world.local) };
        operations.setClipboardState(kClipboardCut);
        if (entry.removalFails)
            world.store->fileManager().setFaultInjector([](std::string_view step) {
                // Only the steps called "delete" fail. The copying before them goes through, so
                // the original and its copy both remain.
                return step == "delete" ? std::make_error_code(std::errc::permission_denied) : std::error_code();
            });

        operations.pasteFromClipboardToFolder(kitchen);

        world.store->fileManager().setFaultInjector({});
        // The order in which a folder's documents are told is not part of what is tested.
        std::sort(moved.begin(), moved.end());
        EXPECT_EQ(moved, entry.moved);
        // The copy is in Kitchen in all four cases, even when the original could not be removed.
        EXPECT_EQ(world.titlesIn(kitchen), (Strings { entry.folder ? "Walls" : "Plan" }));
        // A kept original must stay catalogued too; otherwise its file would be on disk without an
        // entry.
        EXPECT_EQ(world.cataloguedPaths(), world.pathsOnDisk());
    }
}

TEST(StoreOperations, ASourceGoneFromTheClipboardIsSkipped)
{
    test::StoreWorld world;
    const int plan = world.addDocument(world.local, "Plan");
    // The first two keys belong to nothing. The valid record comes last, so the test fails if the
    // paste stops at a missing source instead of passing over it.
    world.operations->clipboard() = { StoreOperations::fileRecord(plan + 5, world.local),
        StoreOperations::folderRecord(99, world.local), StoreOperations::fileRecord(plan, world.local) };

    world.operations->pasteFromClipboardToFolder(world.local);

    EXPECT_EQ(world.titlesIn(world.local), (Strings { "Plan", "Plan copy" }));
    EXPECT_TRUE(world.told->failures.empty());
}

TEST(StoreOperations, NeverFollowsALinkOutOfTheHome)
{
    test::StoreWorld world;
    // Lies beside the home and not in it, with a name taken from the home's so that worlds with
    // different homes do not share it.
    const auto outside = world.home.path().parent_path() / (world.home.path().filename().string() + "-outside");
    ASSERT_TRUE(test::writeFile(outside / "secret.txt", "outside"));
    const int walls = world.addFolder(world.local, "Walls");
    world.addDocument(walls, "A");
    const auto wallsFolder = world.documentsFolder() / "Local" / "Walls";
    // The walls folder gets two links: one to a directory, which the catalogue does not know, and
    // one to a file, which is entered as the document Linked.
    fs::create_directory_symlink(outside, wallsFolder / "link");
    // Entered straight into the tree, so that the file on disk can be a link made by hand.
    const int linked = world.tree().addFileToFolder(walls, { .title = "Linked", .file = "Linked.qlf" });
    fs::create_symlink(outside / "secret.txt", wallsFolder / "Linked.qlf");
    const auto before = world.tree().xmlData();

    EXPECT_EQ(world.operations->copyFile(linked, walls, walls, false), 0);
    // The folder copy fails because of what is in the folder, and the failure names the document:
    // hence "Linked" twice below, and not "Walls".
    EXPECT_EQ(world.operations->copyFolder(walls, world.local, false), 0);
    EXPECT_EQ(world.tree().xmlData(), before);
    EXPECT_EQ(world.told->failures, (Strings { "Linked", "Linked" }));
    // The failed folder copy may not leave a partly filled folder behind.
    EXPECT_FALSE(fs::exists(world.documentsFolder() / "Local" / "Walls copy"));

    // Deleting works where copying was turned down: the links themselves go, and the file they
    // lead to keeps its content.
    EXPECT_TRUE(world.operations->deleteFileWithKey(linked, walls));
    EXPECT_TRUE(world.operations->deleteFolderWithKey(walls));
    EXPECT_EQ(test::readFile(outside / "secret.txt"), "outside");
    // The folder was made outside the world's home, so the test removes it itself.
    fs::remove_all(outside);
}

TEST(StoreOperations, ReportsTheSpaceOfTheDiskHoldingTheUserData)
{
    test::StoreWorld world;
    struct statvfs info { };
    ASSERT_EQ(::statvfs(world.store->folders().userDataFolder().c_str(), &info), 0);
    // The block count is in units of f_frsize. Widening before the multiplication keeps the
    // product from overflowing a narrower type: 2,000,000 blocks of 4096 bytes are 8,192,000,000
    // bytes, more than 32 bits hold.
    EXPECT_EQ(world.operations->getTotalStorageSpace(), std::uint64_t(info.f_blocks) * info.f_frsize);
    EXPECT_GT(world.operations->getTotalStorageSpace(), 0u);
    // Free space moves with other writers on the machine: it is the disk's, within a margin.
    const auto free = std::uint64_t(info.f_bavail) * info.f_frsize;
    // The margin is 64 MiB, or 67,108,864 bytes, in either direction.
    EXPECT_NEAR(double(world.operations->getRealAvailableStorageSpace()), double(free), 64.0 * 1024 * 1024);
}

// Outside requests through the whole application, as the host delivers them: a received picture
// becomes a new project, an outside URL action asks first, a pick from the system search opens the
// document in the editor.
#include "app/filemanager/screen/FileManagerEntries.h"
#include "kit/devices/SearchIndex.h"
#include "kit/foundation/Paths.h"
#include "kit/host/OutsideRequests.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/kit/devices/PhotoFolder.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

namespace fs = std::filesystem;

namespace {

using Kind = kit::OutsideRequest::Kind;

class EntryRoad : public test::EditorRoad {
protected:
    fs::path inbox() const { return fs::path(kit::documentsFolder()) / "Inbox"; }
    // Lies under the application's home but apart from the inbox, so the original and the received
    // copy can be checked separately.
    fs::path outside() const { return app.home() / "outside"; }
};

TEST_F(EntryRoad, AReceivedPictureBecomesANewProjectAndOtherFilesAreRefused)
{
    struct Case {
        const char* name;
        bool picture;
    };
    const auto png = test::solidPicture(64, 48, 30, 160, 90).pngData();
    ASSERT_TRUE(png);
    // All three files get the same PNG bytes, so the name's extension alone decides which is
    // accepted.
    const Case cases[] = { { "scan.png", true }, { "scan.heic", false }, { "notes.txt", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = outside() / c.name;
        test::writeBytes(original, *png);
        kit::OutsideRequests::deliver({ Kind::open, original.string() });
        app.host().advance(1.1); // the root controller hands documents on after a second
        if (c.picture) {
            ASSERT_TRUE(editorShown());
            screenshot("entry-road-received-picture.png");
            app.host().tap(*root().openEditorView()->doneButton());
            ASSERT_TRUE(editorGone());
            EXPECT_TRUE(tile("scan"));
        } else {
            EXPECT_FALSE(root().inEditMode());
        }
        // Accepted or refused, the sender's file stays as it was and nothing remains in the inbox.
        EXPECT_EQ(test::readFile(original), std::string(png->begin(), png->end()));
        EXPECT_TRUE(fs::is_empty(inbox()));
    }
}

// Delivers two kinds of request in turn: the URL must stop at a question, while the search pick
// goes straight to the editor.
TEST_F(EntryRoad, AnOutsideMigrationAsksAndAPickOpensTheSampleInTheEditor)
{
    kit::OutsideRequests::deliver({ Kind::url, "quillon://migrate" });
    app.host().advance(1.5);
    auto question = test::shownAlert();
    ASSERT_TRUE(question);
    // The tag shows that this is the migration question and not some other alert.
    EXPECT_EQ(question->tag(), FileManagerEntries::kMigrateAlertTag);
    screenshot("entry-road-migrate-question.png");
    // Button 0 turns the question down, so the transfer view must stay away.
    question->dismissWithClickedButtonIndex(0, false);
    app.host().advance(0.5);
    EXPECT_FALSE(screen().transferViewShown());

    std::string identifier;
    // A search for "room" may find more than one item, so the identifier is taken by exact title;
    // it stays empty when there is no match, and the assertion below then ends the test.
    for (const auto& item : kit::searchIndex().search("room"))
        if (item.title == "Room-example")
            identifier = item.uniqueIdentifier;
    ASSERT_FALSE(identifier.empty());
    // A tile still being drawn would make the open wait for it, so the thumbnails are finished
    // before the pick is delivered.
    ASSERT_TRUE(app.finishThumbnails());
    kit::OutsideRequests::deliver({ Kind::searchItem, identifier });
    ASSERT_TRUE(editorShown());
    screenshot("entry-road-search-pick-editor.png");
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
}

} // namespace

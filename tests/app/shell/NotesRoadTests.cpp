// The notes page through the whole application: pulled up in the editor of a sample project, its
// text typed, closed, and the project closed with Done; the notes are then in the project file
// and in the catalogue, and come back when the project is opened again.
#include "app/canvas/ProjectFile.h"
#include "app/editor/NotesView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

namespace {

using test::EditorRoad;

std::string noteOf(FileManagerViewController& screen, int key, int folder)
{
    const auto element = screen.getXMLTree().getFileByKey(key, folder);
    if (!element)
        return "(no entry)";
    const auto entry = getFileFromXMLElement(*element);
    return entry ? entry->note : "(no entry)";
}

TEST_F(EditorRoad, NotesTypedOnThePageReachTheFileAndTheCatalogueAndComeBack)
{
    auto file = tile("Window-example");
    ASSERT_TRUE(file);
    const int key = static_cast<int>(file->xmlKey());
    const std::string path = app.home() / "Library/Application Support/Documents/Local/Window-example.qlf";

    app.host().tap(*file);
    ASSERT_TRUE(editorShown());
    auto editor = root().openEditorView();
    auto& handle = *editor->notesViewButton();
    auto& page = *editor->viewNotesView();
    const kit::Point closed = handle.center();
    app.host().drag({ closed, { closed.x, closed.y / 2 } });
    app.host().advance(0.6);
    ASSERT_TRUE(editor->isInNotesView());
    // The sample has no notes: the empty page takes the keyboard at once.
    EXPECT_EQ(page.textView()->text(), "");
    EXPECT_TRUE(page.textView()->isFirstResponder());
    app.host().type("Door 82 cm");
    app.host().advance(0.6);
    screenshot("notes-road-1-typed.png");
    // Leaving the application while the page is open stores the note at once.
    kit::Application::shared().resignActive();
    EXPECT_EQ(noteOf(screen(), key, folderKey()), "Door 82 cm");
    kit::Application::shared().becomeActive();
    app.host().advance(0.5);

    app.host().tap(*page.closeButton());
    app.host().advance(0.6);
    EXPECT_FALSE(editor->isInNotesView());
    screenshot("notes-road-2-closed.png");
    app.host().tap(*editor->doneButton());
    editor.reset();
    ASSERT_TRUE(editorGone());

    EXPECT_EQ(ProjectFile::extractNotesFromFile(path), "Door 82 cm");
    EXPECT_EQ(noteOf(screen(), key, folderKey()), "Door 82 cm");
    EXPECT_NE(test::readFile(app.home() / "Library/Application Support/Files.xml").find("note=\"Door 82 cm\""),
        std::string::npos);

    // Opened again (the tap that the rename tip would take goes to the screen directly).
    screen().openFile(tile("Window-example"));
    ASSERT_TRUE(editorShown());
    EXPECT_EQ(root().openEditorView()->viewNotesView()->textView()->text(), "Door 82 cm");
    EXPECT_EQ(root().openEditorView()->getNotesText(), "Door 82 cm");
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
}

} // namespace

#include "app/foundation/FMSDCont.h"
#include "app/foundation/FileNameTemplate.h"
#include "app/library/DocumentStore.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/browser/TemplateEditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Array = kit::Value::Array;

// "9:05 PM" as ICU writes it in this locale (newer ICU puts a narrow no-break space before "PM").
std::string shortTime()
{
    return fileNameFromTemplate({ 60 }, "", [] { return kTemplateMoment; });
}

std::optional<Array> storedTemplate()
{
    const auto stored = kit::UserDefaults::standard()->objectForKey("fileNameTemplate");
    if (!stored || !stored->array())
        return std::nullopt;
    return *stored->array();
}

} // namespace

TEST_F(TemplateEditorTest, AnswersOnlyOnceOpenedAndGivesBackWhatItRead)
{
    struct Case {
        const char* name;
        std::optional<Array> stored;
        Array answer; // after opening and closing without a change
    };
    const Case cases[] = {
        { "first-run default", Array { "", 40, "" }, { "", 40, "" } },
        { "texts around tags", Array { "Plan ", 70, "-", 80, " of ", 40, "" },
            { "Plan ", 70, "-", 80, " of ", 40, "" } },
        { "a code no tag carries is dropped", Array { "a", 15, "b", 40, "" }, { "a", "b", 40, "" } },
        { "a repeated tag shows once", Array { "", 40, "x", 40, "" }, { "", 40, "x", "" } },
        { "no stored template leaves the band empty", std::nullopt, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("iphone-se", 3, c.stored);
        EXPECT_EQ(editor->getFileNameTemplate(), std::nullopt);
        closeSettings(); // never opened: nothing stored
        EXPECT_EQ(storedTemplate(), c.stored);
        open();
        closeSettings();
        EXPECT_EQ(storedTemplate(), c.answer);
        EXPECT_EQ(editor->components().size(), c.answer.size());
    }
}

TEST_F(TemplateEditorTest, NewProjectsAreNamedFromWhatTheUserChose)
{
    struct Case {
        const char* name;
        int preset; // 0: clear
        std::string nameAtMoment; // by the shared name builder, in folder "Kitchen"
        std::string preview;
        std::optional<std::string> defaultName; // where the name holds no date or time
    };
    const Case cases[] = {
        { "preset 1", 1, "Project Mar 7, 2024, " + shortTime(), "Project Mar 7, 2024, " + shortTime(), std::nullopt },
        { "preset 2", 2, "2024-03-07", "2024-03-07", std::nullopt },
        { "preset 3", 3, "Kitchen", "<Folder>", "Kitchen" },
        { "clear", 0, "", "", "Project" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("ipad", 0, Array { "", 40, "" });
        open();
        host->type("\n"); // the keyboard goes down so every row can be reached
        settle();
        if (c.preset == 0)
            tapView(editor->clearButton());
        else
            tapView(c.preset == 1 ? editor->template1() : c.preset == 2 ? editor->template2() : editor->template3());
        EXPECT_EQ(editor->previewLabel().text(), c.preview);
        closeSettings();
        const auto stored = storedTemplate();
        ASSERT_TRUE(stored);
        EXPECT_EQ(fileNameFromTemplate(*stored, "Kitchen", [] { return kTemplateMoment; }), c.nameAtMoment);
        if (c.defaultName) {
            EXPECT_EQ(FMSDCont::shared().defaultFileName("Kitchen"), *c.defaultName);
        }
    }
}

TEST_F(TemplateEditorTest, PreviewAndPresetTitlesShowNamesMadeNow)
{
    start("iphone-se", 3, Array { "On ", 50, " at ", 100, "h in ", 40, "" });
    EXPECT_EQ(editor->previewLabel().text(), "On Mar 7, 2024 at 21h in <Folder>");
    EXPECT_EQ(editor->template1().label()->text(), "Project Mar 7, 2024, " + shortTime());
    EXPECT_EQ(editor->template2().label()->text(), "2024-03-07");
    EXPECT_EQ(editor->template3().label()->text(), "<Folder>");
    open();
    host->type("x");
    EXPECT_EQ(editor->previewLabel().text(), "On Mar 7, 2024 at 21h in <Folder>x");
}

// A literal piece takes "/" and "..": the name is built with them, and the store's naming rules,
// which every document name passes when the document is made, give no disk name that is not one
// path component.
TEST_F(TemplateEditorTest, SlashInAPieceNeverBecomesAPathOnDisk)
{
    start("iphone-se", 3, Array { "", 40, "" });
    open();
    host->type("\b");
    host->type("../a/b");
    settle();
    closeSettings();
    const std::string name = FMSDCont::shared().defaultFileName("Kitchen");
    EXPECT_EQ(name, "../a/b");
    auto store = DocumentStore::create(DocumentFolders::inHome(), {});
    ASSERT_TRUE(store);
    auto& catalogue = (*store)->getXMLTree();
    const int kitchen = catalogue.insertFolderToFolder(0, { .title = "Kitchen" }, 0);
    ASSERT_GT(kitchen, 0);
    EXPECT_EQ(catalogue.getAvailableFileNameInsideFolder(kitchen, name + ".qlf"), std::nullopt);
}

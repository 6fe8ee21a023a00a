/*
 * Checks what the shared container hands out while no editing screen is registered, and that a
 * registered one is used only as long as somebody else owns it. Without an editor, the container
 * still gives an object that accepts calls and answers false, null, an empty optional or an
 * all-zero transform. The single test walks through three states in order: nothing registered, an
 * editor registered, and that editor released.
 */
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"

#include <gtest/gtest.h>

namespace {

// An editing screen that answers what an open editor would.
class OpenEditor final : public EditingScreenServices {
public:
    void startActivityIndicator() override { }
    void stopActivityIndicator() override { }
    void undoStackCountUpdatedTo(std::int64_t count) override { lastCount = count; }
    std::shared_ptr<kit::View> mainToolBar() override { return nullptr; }
    void repositionGUIToOrientation() override { }
    kit::AffineTransform getCurrentOrientationTransform() override { return kit::AffineTransform::identity(); }
    void forceDrawObjectMode(std::int32_t) override { }
    void closeAllTabs() override { }
    // The object that stands in for an absent editor answers false here, so this one call tells
    // which of the two served the request.
    bool readonly() override { return true; }
    bool eraseModeIsVirgin() override { return true; }
    void set_eraseModeIsVirgin(bool) override { }
    void updateToolViewText() override { }
    bool autoMeasure(const std::shared_ptr<DrawObject>&) override { return false; }
    void setNotesText(const std::optional<std::string>&) override { }
    std::optional<std::string> getNotesText() override { return "notes"; }
    void projectSaveFailed(const kit::Error&) override { }

    // Starts at -1, a count the test does not send, so the 3 found later must have come through
    // the container.
    std::int64_t lastCount = -1;
};

TEST(UnregisteredServices, AnswerNothingUntilAnEditorRegistersAndAfterItGoes)
{
    auto& container = StaticDataContainer::shared();
    const auto none = container.editingScreen();
    ASSERT_NE(none, nullptr);
    none->undoStackCountUpdatedTo(3);
    EXPECT_FALSE(none->readonly());
    EXPECT_FALSE(none->eraseModeIsVirgin());
    EXPECT_EQ(none->mainToolBar(), nullptr);
    EXPECT_EQ(none->getNotesText(), std::nullopt);
    // Six zeros are not the identity, which has 1 in a and d; code that applies this transform
    // would collapse every point to the origin.
    const kit::AffineTransform zero { 0, 0, 0, 0, 0, 0 };
    const auto transform = none->getCurrentOrientationTransform();
    EXPECT_EQ(std::tie(transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty),
        std::tie(zero.a, zero.b, zero.c, zero.d, zero.tx, zero.ty));
    EXPECT_EQ(container.shell()->getNotesFormFM(), std::nullopt);

    auto editor = std::make_shared<OpenEditor>();
    container.setEditingScreen(editor);
    container.editingScreen()->undoStackCountUpdatedTo(3);
    EXPECT_EQ(editor->lastCount, 3);
    EXPECT_TRUE(container.editingScreen()->readonly());
    // Drops the test's owning reference. Had the container held a shared one, readonly() would
    // still answer true below.
    editor.reset();
    EXPECT_FALSE(container.editingScreen()->readonly()) << "a closed editor is not kept alive";
}

} // namespace

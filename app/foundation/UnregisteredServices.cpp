/*
 * Lets callers use the editing screen and the shell without a null check. `editingScreen` and
 * `shell` each look in their weak slot and, when it yields no living object, hand out a shared
 * do-nothing object instead. The choice is made anew on each call, so a result kept by a caller
 * does not change when a screen registers later.
 */
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"

namespace {

// The editor and the shell as the canvas meets them when none is registered: every call does nothing
// and answers 0, NO, null or a zero transform.
class UnregisteredEditingScreen final : public EditingScreenServices {
public:
    void startActivityIndicator() override { }
    void stopActivityIndicator() override { }
    void undoStackCountUpdatedTo(std::int64_t) override { }
    std::shared_ptr<kit::View> mainToolBar() override { return nullptr; }
    void repositionGUIToOrientation() override { }
    // All six entries are zero, so this is not the identity: it maps every point to the origin.
    kit::AffineTransform getCurrentOrientationTransform() override { return { 0, 0, 0, 0, 0, 0 }; }
    void forceDrawObjectMode(std::int32_t) override { }
    void closeAllTabs() override { }
    bool readonly() override { return false; }
    bool eraseModeIsVirgin() override { return false; }
    // The value is dropped: `eraseModeIsVirgin` still answers false after true was set.
    void set_eraseModeIsVirgin(bool) override { }
    void updateToolViewText() override { }
    bool autoMeasure(const std::shared_ptr<DrawObject>&) override { return false; }
    void setNotesText(const std::optional<std::string>&) override { }
    std::optional<std::string> getNotesText() override { return std::nullopt; }
    void projectSaveFailed(const kit::Error&) override { }
};

// A missing note is null here, while the document path and name are empty strings.
class UnregisteredShell final : public ShellServices {
public:
    void startActivityIndicator() override { }
    void stopActivityIndicator() override { }
    void editingViewInitialized() override { }
    void exitEditMode(bool) override { }
    void autosaveToFileManager() override { }
    std::optional<std::string> getNotesFormFM() override { return std::nullopt; }
    void forceNotesSave(const std::optional<std::string>&) override { }
    void rotateToInterfaceOrientation(int) override { }
    std::string currentNewDocumentPath() override { return {}; }
    std::string currentNewDocumentName() override { return {}; }
};

} // namespace

std::shared_ptr<EditingScreenServices> StaticDataContainer::editingScreen() const
{
    static const auto unregistered = std::make_shared<UnregisteredEditingScreen>();
    // The slot is read once into a strong reference, so the screen cannot be destroyed between the
    // test and the return, and it lives at least as long as the caller holds the result.
    auto registered = editingScreenSlot.get();
    return registered ? registered : unregistered;
}

std::shared_ptr<EditingScreenServices> EditingScreenServices::registered()
{
    return StaticDataContainer::shared().editingScreen();
}

std::shared_ptr<ShellServices> StaticDataContainer::shell() const
{
    static const auto unregistered = std::make_shared<UnregisteredShell>();
    auto registered = shellSlot.get();
    return registered ? registered : unregistered;
}

/*
 * Slides the settings view in and out over the file manager screen and connects it to the rest of
 * the screen. Opening creates a new FMSettings view below the screen's lower edge and gives it a
 * SettingsOwner, which passes its calls on to the screen or to the screen's delegate. Closing
 * slides the view down and puts the tool bar back in its previous state. The pointer settingsView
 * stays set from opening until the closing animation ends, so the tool bar handlers test it before
 * they use the view.
 */
#include "app/filemanager/screen/FileManagerCloudLogin.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Animation.h"

namespace {

using fm_services::sd;

// The file manager screen as the settings screen's owner: answers its questions and applies its
// announcements.
class SettingsOwner final : public FMSettingsDelegate {
public:
    SettingsOwner(FileManagerViewController& screen, std::weak_ptr<FileManagerViewControllerDelegate> delegate)
        : screen(screen)
        , delegate(std::move(delegate))
    {
    }

    void showSettingsBackButton(bool show) override { screen.toolbar().showBackSettingsButton(show); }
    void showSettingsSaveButton(bool show) override { screen.toolbar().showSaveSettingsButton(show); }
    std::string getHelpURL(double width, double height) override
    {
        auto owner = delegate.lock();
        return owner ? owner->getHelpURL(width, height).value_or("") : std::string();
    }
    void settingChanged(const std::string& name, const kit::Value& customData) override
    {
        screen.settingChanged(name, customData);
    }
    bool isLoggedInToKoofr() override { return screen.isLoggedInToKoofr(); }
    // Holds just the keys that have an answer. With the delegate gone or no pages to give,
    // "whatsNewLastVersion" is absent rather than empty. The cloud login side adds to the same
    // dictionary in either case.
    kit::Value::Dictionary getCustomValues(const kit::Value::Dictionary& wanted) override
    {
        kit::Value::Dictionary answers;
        auto owner = delegate.lock();
        if (owner && wanted.contains("whatsNewLastVersion")) {
            if (auto pages = owner->whatsNew(true))
                answers["whatsNewLastVersion"] = kit::Value(std::move(*pages));
        }
        screen.cloudLoginSide().addCustomValues(wanted, answers);
        return answers;
    }
    void presentMailComposer(std::shared_ptr<kit::ViewController> composer) override
    {
        screen.presentMailComposer(std::move(composer));
    }
    void showKoofrUserSettings() override { screen.showKoofrUserSettings(); }
    // The root controller answers no storage allowance, so both are 0, as the sharing totals are.
    std::uint64_t getAvailableStorageSpace() override { return 0; }
    std::uint64_t getUsedStorage() override { return 0; }

private:
    // A plain reference, so this object must not be called once the screen is gone. The screen
    // keeps it in settingsOwner and reuses it at later openings.
    FileManagerViewController& screen;
    std::weak_ptr<FileManagerViewControllerDelegate> delegate;
};

} // namespace

void FileManagerViewController::openSettings()
{
    if (settingsView)
        settingsView->removeFromSuperview();
    if (!settingsOwner)
        settingsOwner = std::make_shared<SettingsOwner>(*this, delegate);
    const double toolbarBottom = toolbarView->frame().maxY();
    const double width = sd().screenWidth();
    const double height = sd().screenHeight();
    // The view starts just below the visible area and is as tall as the space under the tool bar.
    // With a screen height of 1024 and a tool bar ending at 64, it starts at y 1024 with height
    // 960, and the animation moves it to y 64.
    settingsView = FMSettings::create(kit::Rect::make(0, height, width, height - toolbarBottom), settingsOwner);
    addSubview(settingsView);
    kit::View::animate(0.4, [settings = settingsView, toolbarBottom] {
        auto frame = settings->frame();
        frame.origin.y = toolbarBottom;
        settings->setFrame(frame);
    });
    toolbarView->setState(FMToolbar::kSettings);
    toolbarView->showBackSettingsButton(false);
}

void FileManagerViewController::onToolbarCloseSettings(kit::Button&)
{
    sd().tPage("fileManager");
    if (!settingsView)
        return;
    settingsView->prepareToClose();
    const double toolbarBottom = toolbarView->frame().maxY();
    // This copy keeps the view alive until it has slid out. If the settings are opened again
    // within those 0.2 seconds, settingsView already points to a newer view, which the completion
    // block must leave alone; hence the comparison there.
    auto closing = settingsView;
    kit::View::animate(
        0.2,
        [closing, toolbarBottom] {
            closing->setFrame(kit::Rect::make(
                0, sd().screenHeight(), sd().screenWidth(), sd().screenHeight() - toolbarBottom));
        },
        [weak = weak_from_this(), closing](bool) {
            closing->removeFromSuperview();
            auto self = std::static_pointer_cast<FileManagerViewController>(weak.lock());
            if (self && self->settingsView == closing)
                self->settingsView.reset();
        });
    toolbarView->setStateToPrevious();
    toolbarView->showBackSettingsButton(false);
    // Asked after setStateToPrevious, because the title is rewritten only if the bar has come back
    // to its normal state. The root folder titled "Local" shows the application's title instead of
    // its own.
    if (toolbarView->state() == FMToolbar::kNormal && openFolder) {
        const bool localRoot = openFolder->isRoot() && openFolder->title() == "Local";
        toolbarView->setTitle(localRoot ? sd().mainApplicationTitle() : openFolder->title());
    }
    if (filesPane->items().empty())
        showTapToAddButton();
}

void FileManagerViewController::onToolbarBackSettings(kit::Button&)
{
    if (settingsView)
        settingsView->scrollToMainSettings();
}

void FileManagerViewController::onToolbarSaveSettings(kit::Button&)
{
    if (settingsView)
        settingsView->settingsSaveButtonAction();
}

// Reached from settingChanged. The new value must already be in the user defaults, since the event
// below reads it from there.
void FileManagerViewController::showPathExtensionsChanged()
{
    // Setting a tile's title again shows or drops its extension.
    for (const auto& item : filesPane->items())
        item->setTitleMainThread(item->title());
    sd().tEvent("settings", "showPathExtensions",
        kit::UserDefaults::standard()->boolForKey("showPathExtensions") ? "YES" : "NO");
}

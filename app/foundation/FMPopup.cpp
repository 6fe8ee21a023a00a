/*
 * Puts a full-screen clear view on show whose popover holds a panel of tappable tiles, chosen by
 * the popup's type. Tiles and separators are recorded as they are added, so that theming and
 * lookup by name can reach them later. The popover's closing notice comes back through the
 * delegate link and becomes a code for the owner, after which the popup fades out and removes
 * itself.
 */
#include "app/foundation/FMPopup.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/UserDefaults.h"

using popup_resources::text;

// The popover's delegate is a weak pointer to the popup, which can't be had inside the constructor
// because no shared pointer owns the object yet. A popup made without this step would not hear of
// taps outside the panel.
std::shared_ptr<FMPopup> FMPopup::create(
    kit::Point point, bool directionUp, int type, CustomData customData, std::weak_ptr<FMPopupDelegate> delegate)
{
    auto popup = std::make_shared<FMPopup>(point, directionUp, type, std::move(customData), std::move(delegate));
    popup->customPopup().setDelegate(popup);
    return popup;
}

// The 320 by 216 popover is a starting size that the add and clipboard layouts replace; an unknown
// type keeps it with an empty panel. The theme is applied last because it colours only tiles and
// separators that already exist.
FMPopup::FMPopup(
    kit::Point point, bool directionUp, int type, CustomData customData, std::weak_ptr<FMPopupDelegate> delegate)
    : View(FMSDCont::shared().screenRect())
    , popupOwner(std::move(delegate))
    , type(type)
    , up(directionUp)
    , anchor(point)
    , data(std::move(customData))
    , popover(std::make_shared<CustomPopupView>(point, directionUp, kit::Size { 320, 216 }))
{
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    addSubview(popover);
    popover->addContentSubview(panel);
    switch (type) {
    case 0:
        buildAddLayout();
        break;
    case 1:
        buildShareLayout();
        break;
    case 2:
        buildClipboardLayout();
        break;
    default:
        break;
    }
    updateTheme();
}

// The popover is given the larger size, since its frame takes 5 points at each side: 320 wide
// leaves the 310 of the panel.
void FMPopup::resizePanel(kit::Size popoverSize, kit::Size panelSize)
{
    popover->setOrigin(anchor, popoverSize, FMSDCont::shared().screenSize());
    panel->setFrame(kit::Rect::make(0, 0, panelSize.width, panelSize.height));
}

// A null icon makes a tile without one, and an empty action makes a tile that does nothing when
// tapped. `field` is the name under which the tile can be looked up.
std::shared_ptr<FMPopupButton> FMPopup::addTile(kit::View& parent, std::string_view field, kit::Rect frame,
    const char* icon, const std::string& title, std::function<void()> action)
{
    auto button = std::make_shared<FMPopupButton>(frame, icon ? std::optional<std::string>(icon) : std::nullopt, title);
    if (action)
        button->addTarget([action = std::move(action)](kit::Control&) { action(); }, kit::kControlEventTouchUpInside);
    parent.addSubview(button);
    tiles.emplace_back(field, button);
    return button;
}

void FMPopup::addSeparator(kit::View& parent, kit::Rect frame)
{
    auto rule = std::make_shared<kit::View>(frame);
    parent.addSubview(rule);
    separators.push_back(std::move(rule));
}

std::function<void()> FMPopup::call(void (FMPopup::*action)())
{
    // Tiles live inside this popup, so an action never outlives it.
    return [this, action] { (this->*action)(); };
}

std::shared_ptr<FMPopupButton> FMPopup::tile(std::string_view name) const
{
    for (const auto& [field, button] : tiles)
        if (field == name)
            return button;
    return nullptr;
}

// Missing data, a missing key and a stored zero all count as false.
bool FMPopup::customFlag(std::string_view key) const
{
    if (!data)
        return false;
    const auto entry = data->find(key);
    return entry != data->end() && entry->second.numberValue() != 0;
}

void FMPopup::buildAddLayout()
{
    resizePanel({ 320, 136 }, { 310, 120 });
    takePhotoButton = addTile(*panel, "takePhotoButton", kit::Rect::make(0, 0, 103, 116), "fm_takePhotoIcon.png",
        text("Take\nPhoto"), call(&FMPopup::takePhotoButtonAction));
    auto library = addTile(*panel, "newDocumentButton", kit::Rect::make(104, 0, 103, 116), "fm_photoLibraryIcon.png",
        text("Import from\nLibrary"), call(&FMPopup::loadFromLibraryButtonAction));
    auto folder = addTile(*panel, "newFolderButton", kit::Rect::make(208, 0, 103, 116), "fm_createFolderIcon.png",
        text("Create\nFolder"), call(&FMPopup::newFolderButtonAction));
    // The panel is 120 high, so the rules are 100 long and run from 10 to 110, in the one-point
    // gaps the tiles leave at 103 and 207.
    const double ruleHeight = panel->frame().size.height - 20;
    addSeparator(*panel, kit::Rect::make(103, 10, 1, ruleHeight));
    addSeparator(*panel, kit::Rect::make(207, 10, 1, ruleHeight));

    const auto lockedOwner = owner();
    // Either the stored parent mode or a locked owner disables all three tiles; they stay visible.
    // An owner that is already gone counts as not locked.
    if (kit::UserDefaults::standard()->boolForKey("parentMode") || (lockedOwner && lockedOwner->isEditingLocked())) {
        for (const auto& button : { takePhotoButton, library, folder })
            button->setDisabled(true);
    }
    if (customFlag("showTutorialButtons"))
        buildTutorialsSection();
}

void FMPopup::buildClipboardLayout()
{
    resizePanel({ 320, 100 }, { 310, 80 });
    struct Item {
        const char* field;
        const char* icon;
        const char* title;
        void (FMPopup::*action)();
    };
    const Item items[] = {
        { "copyButton", "fm_copyIcon.png", "Copy", &FMPopup::copyButtonAction },
        { "cutButton", "fm_cutIcon.png", "Cut", &FMPopup::cutButtonAction },
        { "pasteButton", "fm_pasteIcon.png", "Paste", &FMPopup::pasteButtonAction },
        { "duplicateButton", "fm_duplicateIcon.png", "Duplicate", &FMPopup::duplicateButtonAction },
    };
    std::shared_ptr<FMPopupButton> made[4];
    for (int i = 0; i < 4; ++i) {
        // Tiles start at 0, 78, 156 and 234 and are 77 wide, which leaves one-point gaps at 77,
        // 155 and 233 for the separators below.
        made[i] = addTile(*panel, items[i].field, kit::Rect::make(78 * i, 0, 77, 80), items[i].icon,
            text(items[i].title), call(items[i].action));
        made[i]->setIconYOffset(3);
        made[i]->setLabelYOffset(-2);
    }
    auto& [copy, cut, paste, duplicate] = made;
    // Only the presence of the key counts here, not what is stored under it.
    const bool selection = data && data->contains("selectedObjects");
    const bool clipboard = data && data->contains("clipboardObjects");
    if (!selection) {
        for (const auto& button : { copy, cut, duplicate })
            button->setDisabled(true);
    }
    if (!clipboard)
        paste->setDisabled(true);
    // Copy is left out because it changes nothing in a locked place. These checks only ever
    // disable, so a tile stays off if either one refuses it.
    if (const auto lockedOwner = owner(); lockedOwner && lockedOwner->isEditingLocked()) {
        for (const auto& button : { cut, paste, duplicate })
            button->setDisabled(true);
    }
    const double ruleHeight = panel->frame().size.height - 10;
    for (double x : { 77, 155, 233 })
        addSeparator(*panel, kit::Rect::make(x, 5, 1, ruleHeight));
}

// The anchor is stored as well as passed on, because a later resize of the panel places the
// popover from it.
void FMPopup::setPoint(kit::Point point, kit::Size screenSize)
{
    anchor = point;
    setFrame(kit::Rect::make(0, 0, screenSize.width, screenSize.height));
    popover->setOrigin(point, popover->getPannelSize(), screenSize);
}

// The owner hears the code before `closing` is set, so it may call close() itself; the close()
// that follows then returns at once. The popup must be owned by a shared pointer, or
// shared_from_this throws.
void FMPopup::report(int code)
{
    if (closing)
        return;
    auto keepAlive = shared_from_this(); // the owner may release us while handling the code
    if (auto listener = popupOwner.lock())
        listener->fmPopupDidDismissWithButton(*this, code);
    close();
}

void FMPopup::close()
{
    if (closing)
        return;
    // Set before the fade starts, so taps and calls during its 0.25 s neither report a second code
    // nor start another fade.
    closing = true;
    auto keepAlive = shared_from_this();
    // The completion block holds a shared pointer, which keeps the popup alive until it has been
    // removed from its parent.
    kit::View::animate(
        0.25, [this] { setAlpha(0); }, [keepAlive](bool) { keepAlive->removeFromSuperview(); });
}

void FMPopup::customPopupWillClose(CustomPopupView&)
{
    // -1 stands for a close that came from the popover and not from a tile.
    report(-1);
}

void FMPopup::updateTheme()
{
    for (const auto& [field, button] : tiles)
        button->updateTheme();
    const int theme = FMSDCont::shared().guiTheme();
    // Themes 2 and 3 get the darker grey rule, 209; every other theme gets the pale 235, 235, 241.
    const kit::Color rule
        = theme == 2 || theme == 3 ? kit::Color::white(209.0 / 255) : kit::Color::rgb255(235, 235, 241);
    for (const auto& separator : separators)
        separator->setBackgroundColor(rule);
}

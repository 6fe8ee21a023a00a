// The rename and create panel at work: the name field, the passcode page, the cloud buttons, the
// synchronisation choice and the closing flight that reports the result.
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/browser/FMRenameItemView.h"
#include "app/filemanager/lock/PasswordCreateView.h"
#include "app/foundation/PopupResources.h"
#include "kit/ui/MenuController.h"

// Testing closeBegun keeps a panel that is already flying away from taking the keyboard back.
void FMRenameItemView::didMoveToWindow()
{
    // The field asks for the keyboard as the panel is made; it gets it once the panel is on screen.
    if (window() && !closeBegun)
        takeKeyboard();
}

void FMRenameItemView::takeKeyboard()
{
    if (nameField && !nameField->isEditing())
        nameField->becomeFirstResponder();
}

void FMRenameItemView::giveUpKeyboard()
{
    if (nameField && nameField->isEditing())
        nameField->resignFirstResponder();
}

// Refuses the whole replacement when it holds even one refused character, so a pasted name is
// taken complete or not at all. A deletion arrives as an empty replacement and passes.
bool FMRenameItemView::textFieldShouldChangeCharactersInRange(
    kit::TextField&, kit::TextRange, const std::string& replacement)
{
    return replacement.find_first_of(kRefusedCharacters) == std::string::npos;
}

void FMRenameItemView::textFieldDidBeginEditing(kit::TextField& field)
{
    // Outside a create panel the caret goes behind the last character with nothing selected: a
    // name of 6 characters gets the range { 6, 0 }. A create panel selects its proposal instead,
    // so the first key typed replaces it.
    if (kind != kCreate) {
        field.setSelectedRange({ kit::characterCount(field.text()), 0 });
        return;
    }
    field.selectAll();
    // The edit menu would cover the selected proposal: keep it away once, as it is about to show.
    if (menuObserver)
        return;
    // The observer's block holds the panel weakly, because the panel keeps the observer and a
    // strong pointer would keep both alive.
    std::weak_ptr<FMRenameItemView> weakPanel = std::static_pointer_cast<FMRenameItemView>(shared_from_this());
    menuObserver = kit::NotificationCenter::defaultCenter().addObserver(
        kit::MenuController::kWillShowMenuNotification, nullptr, [weakPanel](const kit::Notification&) {
            if (const auto panel = weakPanel.lock())
                panel->hideEditMenu();
        });
}

// Works once per observer: watching stops first, then the menu is hidden now and again after each
// delay, since the notification comes before the menu is on screen. The delayed blocks capture
// nothing, so they need no living panel.
void FMRenameItemView::hideEditMenu()
{
    stopWatchingMenu();
    kit::MenuController::shared().setMenuVisible(false);
    for (const double delay : kMenuHideDelays)
        menuHides.push_back(kit::dispatchAfter(delay, [] { kit::MenuController::shared().setMenuVisible(false); }));
}

void FMRenameItemView::stopWatchingMenu()
{
    if (menuObserver)
        kit::NotificationCenter::defaultCenter().removeObserver(*menuObserver);
    menuObserver.reset();
}

// Return only ends the editing; the close follows from textFieldDidEndEditing.
bool FMRenameItemView::textFieldShouldReturn(kit::TextField&)
{
    giveUpKeyboard();
    return false;
}

// The usual way to a close: whatever takes the keyboard from the field ends here and closes the
// panel, unless a flag says the keyboard left for another page. Such a flag must therefore be set
// before giveUpKeyboard() is called.
void FMRenameItemView::textFieldDidEndEditing(kit::TextField&)
{
    // The keyboard left for the passcode page or one of the owner's cloud panels.
    if (settingPassword || shareViewOpen || linksViewOpen)
        return;
    // Until the panel counts as shown, losing the keyboard must not close it, so the field takes
    // it back.
    if (!shown) {
        takeKeyboard();
        return;
    }
    beginClose();
}

// While the field is being edited, only the keyboard is given up and textFieldDidEndEditing starts
// the close; otherwise no such message would come, so the close starts here.
void FMRenameItemView::close()
{
    if (!shown)
        return;
    if (kind == kSyncOptions || !nameField || !nameField->isEditing())
        beginClose();
    else
        giveUpKeyboard();
}

void FMRenameItemView::cancel()
{
    if (!shown)
        return;
    // On the passcode page a cancel leads back to the name page only; it takes a second one to
    // close the panel.
    if (settingPassword) {
        createPasswordCanceled();
        return;
    }
    // Set before close(), which can run report() before it returns; without the flag the typed
    // name would be reported as a result.
    cancelFlag = true;
    close();
}

// Clears the flag before the keyboard returns, so that the next end of editing closes the panel
// again.
void FMRenameItemView::shareViewClosed()
{
    shareViewOpen = false;
    takeKeyboard();
}

void FMRenameItemView::linksViewClosed()
{
    linksViewOpen = false;
    takeKeyboard();
}

// The flag has to be set before the keyboard goes. If the owner opens nothing it stays false, and
// the end of editing closes the panel as usual.
void FMRenameItemView::shareButtonAction()
{
    if (const auto panelOwner = owner(); panelOwner && panelOwner->openKoofrShareViewForItem(*itemView))
        shareViewOpen = true;
    giveUpKeyboard();
}

void FMRenameItemView::linkButtonAction()
{
    if (const auto panelOwner = owner(); panelOwner && panelOwner->openKoofrLinksViewForItem(*itemView))
        linksViewOpen = true;
    giveUpKeyboard();
}

void FMRenameItemView::lockButtonAction()
{
    const auto panelOwner = owner();
    if (!panelOwner || closeBegun)
        return;
    // Comes before giveUpKeyboard(), or the end of editing would close the panel instead of
    // showing the passcode page.
    settingPassword = true;
    giveUpKeyboard();
    const bool hasPasscode = passcode.has_value();
    savedTitle = hasPasscode ? panelOwner->ClearPasswordWillBegin() : panelOwner->CreatePasswordWillBegin();
    // Leaving the passcode page only slides it out of view, so the sheet of an earlier visit may
    // still be in place.
    if (passcodeSheet)
        passcodeSheet->removeFromSuperview();
    passcodeSheet = PasswordCreateView::create(passwordPage->bounds(),
        std::static_pointer_cast<FMRenameItemView>(shared_from_this()), hasPasscode ? 1 : 0, passcode.value_or(""),
        static_cast<int>(passcodeType));
    passwordPage->addSubview(passcodeSheet);
    slideStrip(true);
}

// The strip is two panel widths wide and shows one half at a time: in a panel 540 wide, x = 0
// shows the name page and x = -540 the passcode page.
void FMRenameItemView::slideStrip(bool toPasscode)
{
    const double w = bounds().size.width;
    kit::View::animate(kPageSlideDuration,
        [&] { strip->setFrame(kit::Rect::make(toPasscode ? -w : 0, 0, 2 * w, bounds().size.height)); });
}

// Only remembers the passcode; the owner receives it from report() when the panel closes. None and
// an empty text both mean no passcode. The panel holds on to itself because the owner is called
// midway.
void FMRenameItemView::passwordSetTo(const std::optional<std::string>& password, int type)
{
    auto keepAlive = shared_from_this();
    settingPassword = false;
    passcode = password && !password->empty() ? password : std::nullopt;
    showLockLook();
    passcodeType = type;
    if (const auto panelOwner = owner())
        panelOwner->CreatePasswordWillEnd(savedTitle);
    takeKeyboard();
    slideStrip(false);
}

// Goes back without touching `passcode` or `passcodeType`, so an earlier choice stays. Also
// reached from cancel().
void FMRenameItemView::createPasswordCanceled()
{
    settingPassword = false;
    if (const auto panelOwner = owner())
        panelOwner->CreatePasswordWillEnd(savedTitle);
    takeKeyboard();
    slideStrip(false);
}

// The choice is stored before close(), since report() hands `synching` to the owner.
void FMRenameItemView::startSyncButtonAction()
{
    synching = true;
    stopSync->setAlpha(1);
    startSync->setAlpha(0);
    close();
}

// Changes nothing yet: the state switches only when the alert's answer arrives in
// alertViewClickedButtonAtIndex.
void FMRenameItemView::stopSyncButtonAction()
{
    auto alert = std::make_shared<kit::AlertView>(popup_resources::text("Stop synchronization of this folder?"),
        popup_resources::text("_STOP_SYNCH_DESC_"), std::static_pointer_cast<FMRenameItemView>(shared_from_this()),
        popup_resources::text("No"), std::vector<std::string> { popup_resources::text("Stop synching") });
    alert->setTag(kStopSyncAlertTag);
    alert->show();
    stopAlert = alert;
}

void FMRenameItemView::alertViewClickedButtonAtIndex(kit::AlertView& alert, int buttonIndex)
{
    if (alert.tag() != kStopSyncAlertTag || buttonIndex != 1)
        return; // "No" leaves the panel as it was
    synching = false;
    startSync->setAlpha(1);
    stopSync->setAlpha(0);
    close();
}

// Builds a separate view for the flight, as the panel itself fades out. A subfolder that is no
// package gets its frame image with the picture inside, placed at the frame's own origin; anything
// else is the bare picture at `frame`.
std::shared_ptr<kit::View> FMRenameItemView::makeFlyingCopy(kit::Rect frame) const
{
    const auto shownFolder = folder();
    auto picture = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, frame.size.width, frame.size.height));
    picture->setImage(thumbnail->image());
    picture->setContentMode(thumbnail->contentMode());
    picture->setClipsToBounds(thumbnail->clipsToBounds());
    if (!shownFolder || !shownFolder->isSubfolder() || shownFolder->isPackage()) {
        picture->setFrame(frame);
        return picture;
    }
    auto framed = std::make_shared<kit::ImageView>(frame);
    framed->setImage(subfolderFrameImage());
    framed->addSubview(picture);
    return framed;
}

// Sends the result to the owner, once per panel, as beginClose() runs only once. A synchronisation
// panel reports its state even when it did not change.
void FMRenameItemView::report()
{
    const auto panelOwner = owner();
    if (kind == kSyncOptions) {
        if (!cancelFlag && panelOwner)
            if (const auto shownFolder = folder())
                panelOwner->synchFolder(*shownFolder, synching);
        return;
    }
    if (cancelFlag)
        return;
    const std::string name = nameField ? nameField->text() : itemView->title();
    const auto shownFolder = folder();
    const std::string storedPasscode = shownFolder ? shownFolder->password() : std::string();
    const std::int64_t storedType = shownFolder ? shownFolder->passwordType() : 0;
    // No passcode equals a stored empty one. The passcode kind counts for folders only, as a
    // document has none to compare with.
    const bool unchanged = name == itemView->title() && chosenColor == itemView->titleBGColor()
        && passcode.value_or("") == storedPasscode && (!shownFolder || passcodeType == storedType);
    // A rename that changes nothing becomes a cancel: "Notes" left as "Notes" with the same colour
    // and passcode sends no result, and the end of the flight reports a cancel. A create panel
    // still reports, since accepting the proposal is a result.
    if (unchanged && kind == kRename) {
        cancelFlag = true;
        return;
    }
    if (panelOwner)
        panelOwner->fmRenameItemViewDidRenameItem(*this, *itemView, name, chosenColor, passcode, passcodeType);
}

// Runs once however many routes lead here. The picture's copy must be made before the thumbnail
// leaves the panel, and the flight's end does the final reporting.
void FMRenameItemView::beginClose()
{
    if (closeBegun)
        return;
    closeBegun = true;
    auto keepAlive = std::static_pointer_cast<FMRenameItemView>(shared_from_this());
    stopWatchingMenu();
    std::shared_ptr<kit::View> copy;
    kit::View* host = superview();
    if (host) {
        // Moves the thumbnail's frame into the host's coordinates by the panel's y: at 100 in a
        // panel at 20, the flight starts at 120. This local `shown` hides the member of that name.
        const kit::Rect shown = thumbnail->frame().offsetBy(0, frame().origin.y);
        copy = makeFlyingCopy(shown);
        // In the panel's place among its siblings: what covers the panel, such as the lock's gate
        // raised as the panel closes, covers the picture's flight too.
        host->insertSubviewAbove(copy, *this);
    }
    thumbnail->removeFromSuperview();
    if (folderFrame)
        folderFrame->removeFromSuperview();
    const kit::Rect target = returnRect;
    kit::View::animate(
        kCloseDuration, 0, kit::kViewAnimationOptionCurveEaseInOut,
        [&] {
            setAlpha(0);
            if (!copy)
                return;
            copy->setFrame(target);
            // The picture inside a subfolder's frame is resized along with it; a bare picture has
            // no subviews here.
            for (const auto& inner : copy->subviews())
                inner->setFrame(kit::Rect::make(0, 0, target.size.width, target.size.height));
        },
        [keepAlive, copy](bool) {
            if (copy)
                copy->removeFromSuperview();
            // The cancel message goes out before didClose, on which the owner lets the panel go;
            // keepAlive holds the panel until this block is done.
            const auto panelOwner = keepAlive->owner();
            if (keepAlive->cancelFlag && panelOwner)
                panelOwner->fmRenameItemViewCancelRenameItem(*keepAlive, *keepAlive->itemView, keepAlive->kind);
            if (panelOwner)
                panelOwner->didCloseFMRenameItemView(*keepAlive->itemView);
            keepAlive->removeFromSuperview();
        });
    // May still set cancelFlag for an unchanged rename; the block above reads the flag only when
    // the flight ends, so it sees that.
    report();
    if (const auto panelOwner = owner())
        panelOwner->willCloseFMRenameItemView(*this, *itemView);
}

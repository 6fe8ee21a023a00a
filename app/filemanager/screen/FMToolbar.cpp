/*
 * Builds the bar's controls, places them, styles them and passes their taps to a weakly held
 * delegate. create() constructs the object and then runs build(), which makes the buttons before
 * any code that styles them or reads their frames. A state change saves the state and title being
 * left, runs the transition through updateItemsAnimated() and then tells the delegate.
 * layoutSubviews() places the text buttons before the title, because titleFrame() fits the title
 * between their edges.
 */
#include "app/filemanager/screen/FMToolbar.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>

namespace {

// Also the step between slots in the edit set: share at 0, clipboard at 57 and trash at 114, or
// trash at 57 without a clipboard.
constexpr double kIconButtonWidth = 57;
constexpr double kIconButtonHeight = 44;
constexpr double kTextButtonHeight = 28;

using fm_services::sd;

// Centres a 44-point icon in the bar height that build() picks: (54 - 44) / 2 = 5 on a tablet, (50
// - 44) / 2 = 3 on a phone. The two must change together.
double iconButtonY()
{
    return sd().iPad() ? 5 : 3;
}

// The same centring for the 28-point text buttons: (54 - 28) / 2 = 13 and (50 - 28) / 2 = 11.
double textButtonY()
{
    return sd().iPad() ? 13 : 11;
}

std::optional<kit::Image> picture(std::string_view name)
{
    return sd().imageNamed(name);
}

std::optional<kit::Image> stretched(std::string_view name, double leftCap, double topCap)
{
    auto image = picture(name);
    return image ? std::optional(image->stretchable(leftCap, topCap)) : std::nullopt;
}

double textWidth(const std::string& text, const kit::Font& font)
{
    return sd().sizeOfString(text, font).width + 20;
}

std::string buttonText(const kit::Button& button)
{
    return button.titleForState(kit::kControlStateNormal).value_or("");
}

} // namespace

// Building waits until make_shared has returned, because buildSearchField() calls
// shared_from_this(), which needs an owning pointer and would fail in the constructor.
std::shared_ptr<FMToolbar> FMToolbar::create(kit::Rect frame, int state, std::weak_ptr<FMToolbarDelegate> delegate)
{
    auto bar = std::make_shared<FMToolbar>(frame, std::move(delegate));
    bar->build(state);
    return bar;
}

FMToolbar::FMToolbar(kit::Rect frame, std::weak_ptr<FMToolbarDelegate> toolbarDelegate)
    : kit::View(frame)
    , delegate(std::move(toolbarDelegate))
{
}

double FMToolbar::screenWidth() const
{
    return sd().screenWidth();
}

bool FMToolbar::parentMode() const
{
    return kit::UserDefaults::standard()->boolForKey("parentMode");
}

// The handler captures the delegate weakly and the bar not at all, so a button keeps neither
// alive. Locking holds the owner for the length of the call; a tap after the owner is gone does
// nothing.
std::shared_ptr<kit::Button> FMToolbar::makeButton(kit::Rect frame, Message message)
{
    auto button = std::make_shared<kit::Button>(frame);
    std::weak_ptr<FMToolbarDelegate> weakDelegate = delegate;
    button->addTarget(
        [weakDelegate, message](kit::Control& sender) {
            if (auto owner = weakDelegate.lock())
                (owner.get()->*message)(static_cast<kit::Button&>(sender));
        },
        kit::kControlEventTouchUpInside);
    return button;
}

// The frame stays empty until layoutSubviews() measures the title. The tag carries the look:
// styleTextButtons() reads 1 as gray and anything else as blue.
std::shared_ptr<kit::Button> FMToolbar::makeTextButton(const char* textKey, bool cancelLook, Message message)
{
    auto button = makeButton({}, message);
    button->setTitle(popup_resources::text(textKey), kit::kControlStateNormal);
    button->setTag(cancelLook ? 1 : 0);
    return button;
}

void FMToolbar::build(int state)
{
    currentState = state;
    const double barHeight = sd().iPad() ? 54 : 50;
    // The longer side of the screen makes the background wide enough in either orientation, so
    // layoutSubviews() need not resize it.
    background->setFrame(kit::Rect::make(0, 0, std::max(sd().screenWidth(), sd().screenHeight()), barHeight));
    addSubview(background);

    editButton = makeTextButton("Edit", false, &FMToolbarDelegate::onToolbarEdit);
    doneButton = makeTextButton("Done", false, &FMToolbarDelegate::onToolbarDone);
    cancelButton = makeTextButton("Cancel", true, &FMToolbarDelegate::onToolbarCancel);
    cancelSearchButton = makeTextButton("Cancel", false, &FMToolbarDelegate::onToolbarCancelSearch);
    closeSettingButton = makeTextButton("Close", false, &FMToolbarDelegate::onToolbarCloseSettings);
    backSettingButton = makeTextButton("Back", false, &FMToolbarDelegate::onToolbarBackSettings);
    saveSettingButton = makeTextButton("Save", false, &FMToolbarDelegate::onToolbarSaveSettings);
    for (const auto& button : { closeSettingButton, backSettingButton, saveSettingButton }) {
        button->setAlpha(0);
        addSubview(button);
    }
    backSettingButton->setEnabled(false);
    saveSettingButton->setEnabled(false);

    const double y1 = iconButtonY();
    addButton
        = makeButton(kit::Rect::make(0, y1, kIconButtonWidth, kIconButtonHeight), &FMToolbarDelegate::onToolbarAdd);

    double x = 0;
    shareButton
        = makeButton(kit::Rect::make(x, y1, kIconButtonWidth, kIconButtonHeight), &FMToolbarDelegate::onToolbarShare);
    if (sd().hasClipboard()) {
        x += kIconButtonWidth;
        clipboardButton = makeButton(
            kit::Rect::make(x, y1, kIconButtonWidth, kIconButtonHeight), &FMToolbarDelegate::onToolbarClipboard);
    }
    x += kIconButtonWidth;
    trashButton
        = makeButton(kit::Rect::make(x, y1, kIconButtonWidth, kIconButtonHeight), &FMToolbarDelegate::onToolbarTrash);

    // titleFrame() carries over the y of 5 and the height of 40 set here and works out only x and
    // width.
    titleLabel->setFrame(kit::Rect::make(50, 5, screenWidth() - 50 - doneWidth() - 10, 40));
    titleLabel->setTextAlignment(kit::TextAlignment::center);
    titleLabel->setBackgroundColor(kit::Color::clear());
    titleLabel->setAdjustsFontSizeToFitWidth(true);

    if (!sd().iPad())
        buildSearchField();

    normalView->setFrame(background->frame());
    normalView->setBackgroundColor(kit::Color::clear());
    normalView->addSubview(addButton);
    buildBrivolaButton(y1);
    editView->setFrame(editViewFrame(0));
    editView->setBackgroundColor(kit::Color::clear());
    editView->addSubview(shareButton);
    if (clipboardButton)
        editView->addSubview(clipboardButton);
    editView->addSubview(trashButton);

    // Has to follow the creation of the buttons, since it dereferences them unchecked, apart from
    // the clipboard button and brivolaIcon.
    updateTheme();
    updateItemsAnimated(false);
    addSubview(titleLabel);
}

// Measured from the last button of the edit set, so trashButton must exist: trash at 114 gives a
// width of 153, trash at 57 gives 96.
kit::Rect FMToolbar::editViewFrame(double x) const
{
    return kit::Rect::make(x, 0, trashButton->frame().origin.x + 39, background->frame().size.height);
}

// The handlers hold the bar weakly because the bar owns the field; a strong capture would form a
// cycle that keeps both alive. cancelSearchButton must already exist, as it is hidden and added
// here along with the field.
void FMToolbar::buildSearchField()
{
    searchField = std::make_shared<kit::TextField>();
    searchField->setBackgroundColor(kit::Color::white());
    searchField->setReturnKeyType(kit::ReturnKeyType::search);
    searchField->setTextAlignment(kit::TextAlignment::left);
    searchField->setFont(kit::Font::systemFont(17));
    searchField->setBorderStyle(kit::TextBorderStyle::none);
    searchField->layer().setCornerRadius(8);
    searchField->setClipsToBounds(true);
    searchField->setPlaceholder(popup_resources::text("Search"));
    searchField->setAutocorrectionType(kit::TextAutocorrectionType::no);
    searchField->setClearButtonMode(kit::TextFieldViewMode::never);
    searchField->setDelegate(std::static_pointer_cast<FMToolbar>(shared_from_this()));
    auto icon = std::make_shared<kit::ImageView>();
    icon->setImage(picture("fm_searchFieldIcon.png"));
    icon->setContentMode(kit::ContentMode::center);
    icon->setFrame(kit::Rect::make(0, 0, 30, 20));
    searchField->setLeftView(icon);
    searchField->setLeftViewMode(kit::TextFieldViewMode::always);
    auto clear = std::make_shared<kit::Button>(kit::Rect::make(0, 0, 30, 20));
    clear->setImage(picture("fm_searchFieldClearIcon.png"), kit::kControlStateNormal);
    std::weak_ptr<FMToolbar> weakSelf = std::static_pointer_cast<FMToolbar>(shared_from_this());
    clear->addTarget(
        [weakSelf](kit::Control&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // Clearing sends the same message as typing, so the owner learns of the empty text
            // too.
            self->searchField->setText("");
            if (auto owner = self->delegate.lock())
                owner->searchFieldChanged(*self->searchField);
        },
        kit::kControlEventTouchUpInside);
    searchField->setRightView(clear);
    searchField->setRightViewMode(kit::TextFieldViewMode::always);
    searchField->addTarget(
        [weakSelf](kit::Control& field) {
            if (auto self = weakSelf.lock())
                if (auto owner = self->delegate.lock())
                    owner->searchFieldChanged(static_cast<kit::TextField&>(field));
        },
        kit::kControlEventEditingChanged);
    searchField->setAlpha(0);
    cancelSearchButton->setAlpha(0);
    addSubview(searchField);
    addSubview(cancelSearchButton);
}

bool FMToolbar::textFieldShouldReturn(kit::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

// Edit and Done share one frame, so the wider title decides: text widths of 30 and 38 give max(50,
// 58) = 58.
double FMToolbar::doneWidth() const
{
    const auto font = sd().actionButtonFont();
    return std::max(textWidth(popup_resources::text("Edit"), font), textWidth(popup_resources::text("Done"), font));
}

// Each width is measured with the font styleTextButtons() gives that button. That is why the two
// Cancel buttons, equal in text, are measured with different fonts.
void FMToolbar::layoutSubviews()
{
    const double w = screenWidth();
    const double y0 = textButtonY();
    const double b = doneWidth();
    editButton->setFrame(kit::Rect::make(w - b - 8, y0, b, kTextButtonHeight));
    doneButton->setFrame(editButton->frame());
    const double c = textWidth(buttonText(*cancelButton), sd().cancelButtonFont());
    cancelSearchButton->setFrame(
        kit::Rect::make(w - textWidth(buttonText(*cancelSearchButton), sd().actionButtonFont()) - 8, y0,
            textWidth(buttonText(*cancelSearchButton), sd().actionButtonFont()), kTextButtonHeight));
    cancelButton->setFrame(kit::Rect::make(10, y0, c, kTextButtonHeight));
    backSettingButton->setFrame(
        kit::Rect::make(10, y0, textWidth(buttonText(*backSettingButton), sd().actionButtonFont()), kTextButtonHeight));
    for (const auto& button : { closeSettingButton, saveSettingButton }) {
        const double width = textWidth(buttonText(*button), sd().actionButtonFont());
        button->setFrame(kit::Rect::make(w - width - 10, y0, width, kTextButtonHeight));
    }
    // The field runs from 10 to 15 points short of the Cancel button's width from the right edge,
    // which leaves 7 points between them. The title keeps its old frame in this state, on a tablet
    // too.
    if (currentState == kSearch) {
        if (searchField)
            searchField->setFrame(kit::Rect::make(10, 10, w - cancelSearchButton->frame().size.width - 25, 29));
        return;
    }
    titleLabel->setFrame(titleFrame());
}

kit::Rect FMToolbar::titleFrame() const
{
    const double w = screenWidth();
    const kit::Rect current = titleLabel->frame();
    const double done = doneWidth();
    switch (currentState) {
    case kNormal: {
        // The last slot of the normal set: the last indicator shown, else the add button.
        const double x = lastSlotMaxX();
        // With w = 320, a Done width of 60 and only the add button shown, x is 57 and the width is
        // 320 - 57 - 60 - 10 = 193. The title ends at 250, 2 points before Edit at 252.
        return kit::Rect::make(x, current.origin.y, w - x - done - 10, current.size.height);
    }
    case kEdit:
        // A phone has no room for a title here; setTitle() blanks the text in this state to match.
        return kit::Rect::make(260, current.origin.y, sd().iPad() ? w - 260 - done - 10 : 0, current.size.height);
    case kRename: {
        const double left = cancelButton->frame().maxX() + 5;
        return kit::Rect::make(
            left, current.origin.y, w - cancelButton->frame().maxX() - done - 20, current.size.height);
    }
    case kSettings: {
        const double left = backSettingButton->frame().maxX() + 5;
        return kit::Rect::make(
            left, current.origin.y, w - left - (closeSettingButton->frame().size.width + 13), current.size.height);
    }
    case kMembers:
    case kLinks:
        // Equal margins keep the centred text in the middle of the screen: with w = 320 and a Done
        // width of 60, x is 65 and the width 190.
        return kit::Rect::make(done + 5, current.origin.y, w - 2 * (done + 5), current.size.height);
    default:
        return current;
    }
}

// Setting the current state again is not filtered out: the transition and the report run once
// more, and previousState becomes equal to currentState, so a later setStateToPrevious() stays in
// place.
void FMToolbar::setState(int state)
{
    previousState = currentState;
    previousTitle = titleLabel->text();
    currentState = state;
    updateItemsAnimated(true);
    reportState();
}

// The swap lets a second call return to the state just left, but previousTitle is not swapped, so
// both calls put back the same title. The text was saved as displayed and is set directly, without
// the replacements in setTitle().
void FMToolbar::setStateToPrevious()
{
    std::swap(currentState, previousState);
    titleLabel->setText(previousTitle);
    updateItemsAnimated(true);
    reportState();
}

void FMToolbar::reportState()
{
    auto keepAlive = shared_from_this(); // the screen may rebuild its views while handling it
    if (auto owner = delegate.lock())
        owner->toolbarStateChanged(currentState);
}

// A replacement overwrites the text passed in, which the bar does not keep; title() then returns
// the replacement.
void FMToolbar::setTitle(const std::string& title)
{
    titleLabel->setText(title);
    if (currentState == kEdit && !sd().iPad())
        titleLabel->setText("");
    if (currentState == kNormal && parentMode())
        titleLabel->setText(kit::format("<%@>", popup_resources::text("Parent mode")));
}

void FMToolbar::showBackSettingsButton(bool show)
{
    backSettingButton->setEnabled(show);
    kit::View::animate(0.2, [&] { backSettingButton->setAlpha(show ? 1 : 0); });
}

// Unlike the back button's method, this reruns the transition into the current state, leaving
// currentState and previousState as they are.
void FMToolbar::showSaveSettingsButton(bool show)
{
    saveSettingButton->setEnabled(show);
    kit::View::animate(0.2, [&] { saveSettingButton->setAlpha(show ? 1 : 0); });
    updateItemsAnimated(true);
}

void FMToolbar::enableClipboardButton(bool enable)
{
    if (clipboardButton)
        clipboardButton->setEnabled(enable);
}

// The lock is asked about only when enabling. A refusal leaves the button as it was instead of
// disabling it, and with no owner left the button is enabled.
void FMToolbar::enableTrashButton(bool enable)
{
    if (enable) {
        const auto owner = delegate.lock();
        if (owner && owner->isEditingLocked())
            return;
    }
    trashButton->setEnabled(enable);
}

// Does nothing without a field or while it is being edited, so repeated calls during one edit send
// the start event once.
void FMToolbar::activateSearchField()
{
    if (!searchField || searchField->isEditing())
        return;
    sd().tEvent("fileManager", "startFileSearch", "");
    searchField->becomeFirstResponder();
}

void FMToolbar::deactivateSearchField()
{
    if (searchField)
        searchField->resignFirstResponder();
}

void FMToolbar::enableUserInteraction()
{
    setUserInteractionEnabled(true);
    addButton->setUserInteractionEnabled(true);
    editButton->setUserInteractionEnabled(true);
}

// Only Add and Edit stop responding. The interaction flag is used instead of the enabled flag, so
// Edit does not take on its gray disabled look. enableUserInteraction() also switches on the bar
// itself, which this method never switches off.
void FMToolbar::disableUserInteraction()
{
    addButton->setUserInteractionEnabled(false);
    editButton->setUserInteractionEnabled(false);
}

// Fetches pictures, fonts and colours from sd() again on each call. A changed font affects the
// button widths once layoutSubviews() runs.
void FMToolbar::updateTheme()
{
    background->setImage(sd().imageNamed("fm_topBarBackground.png"));
    addButton->setImage(stretched("fm_editIconAdd.png", 5, 5), kit::kControlStateNormal);
    const auto iconWithDisabledLook = [](kit::Button& button, const char* normal, const char* disabled) {
        button.setImage(picture(normal), kit::kControlStateNormal);
        button.setImage(picture(disabled), kit::kControlStateDisabled);
    };
    iconWithDisabledLook(*shareButton, "fm_editIconShare1.png", "fm_editIconShare1Disabled.png");
    if (clipboardButton)
        iconWithDisabledLook(*clipboardButton, "fm_clipboardIcon.png", "fm_clipboardIconDisabled.png");
    iconWithDisabledLook(*trashButton, "fm_editIconTrash.png", "fm_editIconTrashDisabled.png");
    if (brivolaIcon)
        loadBrivolaIcons();
    titleLabel->setTextColor(sd().titleColor());
    titleLabel->setFont(sd().titleFont());
    titleLabel->setMinimumScaleFactor(0.5555556);
    styleTextButtons();
}

void FMToolbar::styleTextButtons()
{
    const auto blue = stretched("fm_tbarButtonBlue.png", 9, 0);
    for (const auto& button : { editButton, doneButton, cancelButton, cancelSearchButton, closeSettingButton,
             backSettingButton, saveSettingButton }) {
        const bool cancelLook = button->tag() == 1;
        button->setBackgroundImage(
            cancelLook ? stretched("fm_tbarButtonGray.png", 9, 0) : blue, kit::kControlStateNormal);
        button->setTitleColor(
            cancelLook ? sd().cancelButtonTitleColor() : sd().actionButtonTitleColor(), kit::kControlStateNormal);
        button->titleLabel().setFont(cancelLook ? sd().cancelButtonFont() : sd().actionButtonFont());
    }
    // Edit is the one text button given a disabled look here: it turns gray like Cancel.
    editButton->setBackgroundImage(stretched("fm_tbarButtonGray.png", 9, 0), kit::kControlStateDisabled);
    editButton->setTitleColor(sd().cancelButtonTitleColor(), kit::kControlStateDisabled);
}

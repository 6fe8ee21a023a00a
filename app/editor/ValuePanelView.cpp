/*
 * Runs the pages of a value panel: it creates the keypad and text page on first use, switches
 * between them and ties showing and closing to the host. Both pages ask the panel for the value's
 * subject through a weak reference, as the panel owns them. Page changes clear the tabs, set the
 * height and then show the page, with the keypad as the page to return to. Closing commits the
 * object's style as default before the panel leaves its host.
 */
#include "app/editor/ValuePanelView.h"

#include "app/drawing/DrawObject.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/editor/ValueKeypad.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/ControlEvents.h"

#include <array>

ValuePanelView::ValuePanelView(
    bool phoneLandscape, double width, double rowHeight, double height, Tabs tabs, bool emptyShowsUnit)
    : TabbedPanelView(phoneLandscape, width, rowHeight, height)
    , tabIndexes(std::move(tabs))
    , emptyShowsUnit(emptyShowsUnit)
{
}

std::string ValuePanelView::getLabelPositionStringFromType(int position)
{
    // The order matches the position numbers 0, 1 and 2; any other number gives an empty string.
    static constexpr std::array<const char*, 3> kNames { "Center", "Up", "Down" };
    return position >= 0 && position < 3 ? kNames[static_cast<std::size_t>(position)] : "";
}

void ValuePanelView::wireTab(std::size_t tab, void (ValuePanelView::*action)())
{
    // shared_from_this needs an owning shared_ptr, so tabs can be wired only after construction.
    // The weak reference keeps a tab from holding its own panel alive.
    tabItem(tab).addTarget(
        [weak = std::weak_ptr(std::static_pointer_cast<ValuePanelView>(shared_from_this())), action](kit::Control&) {
            if (const auto self = weak.lock())
                ((*self).*action)();
        },
        kit::kControlEventTouchUpInside);
}

ValueKeypad& ValuePanelView::keypad()
{
    if (!mainKeyboardView) {
        const std::weak_ptr<ValuePanelView> weak = std::static_pointer_cast<ValuePanelView>(shared_from_this());
        // Once the panel is gone the source returns null, which the keypad treats as nothing to
        // edit.
        mainKeyboardView = ValueKeypad::make(width, rowHeight, landscape, [weak]() -> std::unique_ptr<ValueSubject> {
            const auto self = weak.lock();
            return self ? self->subject() : nullptr;
        });
    }
    return *mainKeyboardView;
}

ValueTextPage& ValuePanelView::textPage()
{
    if (!textView) {
        const std::weak_ptr<ValuePanelView> weak = std::static_pointer_cast<ValuePanelView>(shared_from_this());
        textView = ValueTextPage::make(
            width, rowHeight,
            [weak]() -> std::unique_ptr<ValueSubject> {
                const auto self = weak.lock();
                return self ? self->subject() : nullptr;
            },
            *this, emptyShowsUnit);
    }
    return *textView;
}

void ValuePanelView::ownerChanging(bool changes)
{
    // A held backspace must not go on deleting in the next object's value.
    if (mainKeyboardView && changes)
        mainKeyboardView->endBackspaceRepeat();
}

void ValuePanelView::goToTextView()
{
    if (!owner())
        return;
    // Calling textPage first also creates textView; passing the member to goToPage before that
    // would hand over null.
    textPage().refresh();
    goToPage(tabIndexes.text, textView, rowHeight + ValueTextPage::kFieldsRowHeight);
}

void ValuePanelView::goToPage(std::size_t tab, const std::shared_ptr<kit::View>& page, double pageHeight)
{
    // A second tap on the tab of the shown page lands here and goes back to the keypad.
    if (currentPage == page) {
        goToMainKeyboardView(true);
        return;
    }
    // Clearing has to come before selecting, as it unselects every page tab, including this one.
    clearButtons();
    tabItem(tab).setSelected(true);
    setHeight(pageHeight);
    showPage(page, true);
}

void ValuePanelView::clearButtons()
{
    // The symbol pad belongs to the text page's state, so it is taken down on every page switch.
    if (textView)
        textView->removeSymbolPadView();
    for (const auto tab : tabIndexes.pages)
        tabItem(tab).setSelected(false);
}

void ValuePanelView::goToMainKeyboardView(bool animated)
{
    // Returning here skips the key refresh as well, so a caller that has changed the owner must
    // call textUpdated itself, as show does.
    if (currentPage && currentPage == mainKeyboardView)
        return;
    clearButtons();
    // One row more than the keypad itself, which has 3 rows in landscape and 4 otherwise: with
    // rows of 50 the height is 200 or 250.
    setHeight(rowHeight * (landscape ? 4 : 5));
    showPage(std::static_pointer_cast<kit::View>(keypad().shared_from_this()), animated);
    keypad().textUpdated();
}

void ValuePanelView::doneButtonPressed()
{
    if (currentPage == mainKeyboardView)
        dismiss(nullptr);
    else
        goToMainKeyboardView(true);
}

void ValuePanelView::setPageHeight(double pageHeight, bool layOut)
{
    setHeight(pageHeight);
    if (layOut)
        updateFrame();
}

void ValuePanelView::textUpdated()
{
    keypad().textUpdated();
}

void ValuePanelView::show(const std::shared_ptr<DrawObject>& owner)
{
    setOwner(owner);
    // The parameter hides the method of the same name, hence this->. Without an owner the panel
    // stays unshown and the host's tool bar is untouched.
    if (!this->owner())
        return;
    refreshTabPictures();
    goToMainKeyboardView(false);
    if (const auto host = hostView())
        host->setToolBarShown(false, true);
    // Needed when the keypad was already the current page, since goToMainKeyboardView then returns
    // early and the keys would still describe the previous object.
    keypad().textUpdated();
    showInHost();
    observeKeyboard(true);
    ownerEditing(true);
}

void ValuePanelView::dismiss(const std::shared_ptr<DrawObject>&)
{
    // The repeat stops first, so no scheduled deletion can change the value while the panel
    // closes.
    if (mainKeyboardView)
        mainKeyboardView->endBackspaceRepeat();
    commitDefault();
    if (const auto host = hostView())
        host->setToolBarShown(true, true);
    StaticDataContainer::shared().setCurrentEditingView(nullptr);
    dismissFromHost();
    observeKeyboard(false);
    ownerEditing(false);
}

bool ValuePanelView::resignResponder()
{
    return textView && textView->resignResponder();
}

void ValuePanelView::becomeResponder()
{
    if (textView)
        textView->becomeResponder();
}

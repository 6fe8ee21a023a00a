// The animated changes from one button set of the tool bar to the next.
#include "app/filemanager/screen/FMToolbar.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

namespace {

// For views that may not have been created, such as the search field and its cancel button.
void fade(kit::View* view, double alpha)
{
    if (view)
        view->setAlpha(alpha);
}

bool inBar(const kit::View& bar, const kit::View& view)
{
    return view.superview() == &bar;
}

} // namespace

// Picks the transition by currentState; the transitions also read previousState, so both must be
// set before this call.
void FMToolbar::updateItemsAnimated(bool)
{
    switch (currentState) {
    case kNormal:
        intoNormal();
        break;
    case kEdit:
        intoEdit();
        break;
    case kRename:
        intoRename();
        break;
    case kSearch:
        intoSearch();
        break;
    case kSettings:
        intoSettings();
        break;
    case kMembers:
        intoPanel("Share with team");
        break;
    case kLinks:
        intoPanel("Links");
        break;
    default:
        // The passcode sheet keeps the rename set it opens from.
        break;
    }
}

// Undoes the fades of intoSearch, which leaves the views in the bar. Views that are not in the bar
// keep their alpha, and the calling transition then sets its own alphas on top.
void FMToolbar::restoreAfterSearch()
{
    kit::View::animate(0.3, [this] {
        for (kit::View* view : { static_cast<kit::View*>(normalView.get()), static_cast<kit::View*>(editView.get()),
                 static_cast<kit::View*>(editButton.get()), static_cast<kit::View*>(doneButton.get()) })
            if (inBar(*this, *view))
                view->setAlpha(1);
    });
}

void FMToolbar::fadeOutSettingsButtons()
{
    closeSettingButton->setAlpha(0);
    backSettingButton->setAlpha(0);
    saveSettingButton->setAlpha(0);
}

void FMToolbar::intoNormal()
{
    if (previousState == kSearch)
        restoreAfterSearch();
    // While this is false, the completions of the other transitions leave the normal view in the
    // bar. The completions reach this flag and editTransitionDone without going through a toolbar
    // instance, so all toolbars share the two.
    normalTransitionDone = false;
    addSubview(normalView);
    addSubview(editButton);
    // An earlier transition may have removed the button, so it is added again and starts
    // transparent for the fade below.
    editButton->setAlpha(0);
    editButton->setEnabled(!parentMode());
    // The second 0.2 is a delay: the normal set starts to appear when the 0.2 second fade of the
    // old buttons is over.
    kit::View::animate(0.2, 0.2, 0, [this] { normalView->setAlpha(1); });
    std::weak_ptr<kit::View> weakSelf = shared_from_this();
    kit::View::animate(
        0.2,
        [this] {
            editButton->setAlpha(1);
            doneButton->setAlpha(0);
            cancelButton->setAlpha(0);
            fade(cancelSearchButton.get(), 0);
            fadeOutSettingsButtons();
        },
        [weakSelf](bool) {
            // A later change of state keeps the buttons its own set shows.
            auto self = std::static_pointer_cast<FMToolbar>(weakSelf.lock());
            if (!self || self->currentState != kNormal)
                return;
            self->doneButton->removeFromSuperview();
            self->cancelButton->removeFromSuperview();
        });
    kit::View::animate(
        0.4,
        [this] {
            // The offset is minus the view's own width, -320 for a view 320 wide, where intoEdit
            // ends at 0; the edit set slides out the way it came.
            editView->setFrame(editViewFrame(-editView->frame().size.width));
            titleLabel->setAlpha(1);
            fade(searchField.get(), 0);
            titleLabel->setFrame(titleFrame());
        },
        [weakSelf](bool) {
            auto self = std::static_pointer_cast<FMToolbar>(weakSelf.lock());
            if (!self)
                return;
            // If intoEdit has started meanwhile it has set this flag to false, and the edit view
            // it is sliding in must not be removed by this older completion.
            if (editTransitionDone)
                self->editView->removeFromSuperview();
            normalTransitionDone = true;
        });
}

void FMToolbar::intoEdit()
{
    if (previousState == kSearch)
        restoreAfterSearch();
    editTransitionDone = false;
    // Placed at the negative offset before it is added, so the slide below starts from there
    // instead of from where the last transition left it.
    editView->setFrame(editViewFrame(-editView->frame().size.width));
    editView->setAlpha(1);
    addSubview(editView);
    doneButton->setAlpha(0);
    addSubview(doneButton);
    std::weak_ptr<kit::View> weakSelf = shared_from_this();
    kit::View::animate(
        0.2,
        [this] {
            normalView->setAlpha(0);
            editButton->setAlpha(0);
            cancelButton->setAlpha(0);
            fade(cancelSearchButton.get(), 0);
            doneButton->setAlpha(1);
            fadeOutSettingsButtons();
        },
        [weakSelf](bool) {
            auto self = std::static_pointer_cast<FMToolbar>(weakSelf.lock());
            if (!self)
                return;
            // False means a newer intoNormal is still bringing this view back, so it has to stay.
            if (normalTransitionDone)
                self->normalView->removeFromSuperview();
            // The buttons depend on the state as well: the rename set, for one, shows the cancel
            // button, which a late completion of this transition would otherwise take away.
            if (self->currentState != kEdit)
                return;
            self->editButton->removeFromSuperview();
            self->cancelButton->removeFromSuperview();
        });
    kit::View::animate(
        0.4,
        [this] {
            editView->setFrame(editViewFrame(0));
            const kit::Rect title = titleLabel->frame();
            const double w = screenWidth();
            // The title starts at 240 and on a tablet fills the space up to the done button: with
            // a width of 1024 and a doneWidth() of 70 that is 1024 - 240 - 70 - 10 = 704.
            // Elsewhere its width becomes 0, which leaves no room for text.
            titleLabel->setFrame(kit::Rect::make(
                240, title.origin.y, FMSDCont::shared().iPad() ? w - 240 - doneWidth() - 10 : 0, title.size.height));
            titleLabel->setAlpha(1);
            fade(searchField.get(), 0);
        },
        [](bool) { editTransitionDone = true; });
}

void FMToolbar::intoRename()
{
    if (!inBar(*this, *doneButton))
        addSubview(doneButton);
    // A cancel button already in the bar keeps its alpha, so it does not blink; a newly added one
    // starts transparent.
    if (!inBar(*this, *cancelButton)) {
        cancelButton->setAlpha(0);
        addSubview(cancelButton);
    }
    std::weak_ptr<kit::View> weakSelf = shared_from_this();
    // Kept for the completion, which removes the edit button only if the bar is still in the state
    // this transition began with.
    const auto state = currentState;
    kit::View::animate(
        0.2,
        [this] {
            editButton->setAlpha(0);
            doneButton->setAlpha(1);
            fade(cancelSearchButton.get(), 0);
            fadeOutSettingsButtons();
        },
        [weakSelf, state](bool) {
            auto self = std::static_pointer_cast<FMToolbar>(weakSelf.lock());
            if (self && normalTransitionDone && self->currentState == state)
                self->editButton->removeFromSuperview();
        });
    // Starts after 0.3 seconds, when the 0.2 second fade of the edit button is over.
    kit::View::animate(0.2, 0.3, 0, [this] { cancelButton->setAlpha(1); });
    if (inBar(*this, *normalView))
        kit::View::animate(
            0.2, [this] { normalView->setAlpha(0); },
            [weakSelf](bool) {
                auto self = std::static_pointer_cast<FMToolbar>(weakSelf.lock());
                if (self && normalTransitionDone)
                    self->normalView->removeFromSuperview();
            });
    // With the edit set in the bar, the title moves along with its slide; without it, the title
    // takes its frame at once.
    if (inBar(*this, *editView))
        kit::View::animate(
            0.4,
            [this] {
                editView->setFrame(editViewFrame(-editView->frame().size.width));
                titleLabel->setFrame(titleFrame());
            },
            [weakSelf](bool) {
                auto self = std::static_pointer_cast<FMToolbar>(weakSelf.lock());
                if (self && editTransitionDone)
                    self->editView->removeFromSuperview();
            });
    else
        titleLabel->setFrame(titleFrame());
    // intoSearch may have faded the title to 0, and nothing else here brings it back.
    titleLabel->setAlpha(1);
}

// Fades the other sets but removes nothing, which is what lets restoreAfterSearch bring them back
// by alpha alone.
void FMToolbar::intoSearch()
{
    const double w = screenWidth();
    kit::View::animate(0.3, [this, w] {
        normalView->setAlpha(0);
        editButton->setAlpha(0);
        doneButton->setAlpha(0);
        fadeOutSettingsButtons();
        const kit::Rect title = titleLabel->frame();
        // Leaves 30 on both sides: a width of 320 gives a title of 260.
        titleLabel->setFrame(kit::Rect::make(30, title.origin.y, w - 60, title.size.height));
    });
    // Coming from the edit set, the title frame is set a second time, now from 50 and stopping 10
    // short of the done button's width: 320 - 50 - 60 - 10 = 200 for a doneWidth() of 60.
    if (previousState == kEdit)
        kit::View::animate(0.4, [this, w] {
            editView->setFrame(editViewFrame(-editView->frame().size.width));
            const kit::Rect title = titleLabel->frame();
            titleLabel->setFrame(kit::Rect::make(50, title.origin.y, w - 50 - doneWidth() - 10, title.size.height));
        });
    // Without a search field the title stays visible. The cancel button is used unchecked here, so
    // it must exist whenever the field does.
    if (searchField) {
        kit::View::animate(0.4, [this] {
            titleLabel->setAlpha(0);
            searchField->setAlpha(1);
            cancelSearchButton->setAlpha(1);
        });
        setNeedsLayout();
        bringSubviewToFront(*searchField);
    }
}

// Nothing is removed from the bar here, the other sets are just made transparent. The enabled
// flags of the back and save buttons choose what shows, so they must be set before the transition.
void FMToolbar::intoSettings()
{
    titleLabel->setText(popup_resources::text("Settings"));
    titleLabel->setFrame(titleFrame());
    kit::View::animate(0.25, [this] {
        normalView->setAlpha(0);
        editView->setAlpha(0);
        editButton->setAlpha(0);
        doneButton->setAlpha(0);
        fade(searchField.get(), 0);
        fade(cancelSearchButton.get(), 0);
        // Close and save exclude each other: an enabled save button shows and hides close, a
        // disabled one does the reverse. Back follows its own flag.
        closeSettingButton->setAlpha(saveSettingButton->enabled() ? 0 : 1);
        backSettingButton->setAlpha(backSettingButton->enabled() ? 1 : 0);
        saveSettingButton->setAlpha(saveSettingButton->enabled() ? 1 : 0);
    });
}

// Shared by the team and links panels, which differ only in the title key. The done button may
// have been removed by intoNormal, so it is added when absent.
void FMToolbar::intoPanel(const char* titleKey)
{
    titleLabel->setText(popup_resources::text(titleKey));
    titleLabel->setFrame(titleFrame());
    if (!inBar(*this, *doneButton))
        addSubview(doneButton);
    kit::View::animate(0.25, [this] {
        doneButton->setAlpha(1);
        normalView->setAlpha(0);
        editView->setAlpha(0);
        editButton->setAlpha(0);
        fade(searchField.get(), 0);
        fade(cancelSearchButton.get(), 0);
        fadeOutSettingsButtons();
        cancelButton->setAlpha(0);
    });
}

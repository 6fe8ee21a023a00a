#pragma once

#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class ActionSheet;
class Button;
class Label;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) { }
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) { }
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) { }
};

// A list of choices that slides up from the bottom of the window over a dimmed backdrop: an
// optional title, a red destructive choice, the other choices and a separate cancel choice at the
// bottom. Buttons are numbered destructive first, then the others in order, cancel last. A tap on
// a choice, or on the backdrop (which counts as cancel), reports the index and the sheet slides
// away.
// Thread: main.
class ActionSheet : public View {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
        std::vector<std::string> otherButtonTitles);

    int numberOfButtons() const { return static_cast<int>(buttons.size()); }
    std::string buttonTitleAtIndex(int index) const;
    std::shared_ptr<Button> buttonAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex; }
    int destructiveButtonIndex() const { return destructiveIndex; }

    // Slides up in the window of `view`.
    void showInView(View& view);
    // The tablet form: a popover under (or, without room, above) `rect` of `view`, its arrow
    // (a PopoverArrow subview) pointing at the rectangle, without the cancel choice; a tap outside
    // it answers the cancel index.
    void showFromRect(const Rect& rect, View& view, bool animated);
    bool isPopover() const { return popover; }
    bool isVisible() const { return backdrop != nullptr; }
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

private:
    int addButton(std::string title, const Color& color, bool bold);
    // Lays out the title and the choices at `width`, the cancel one only when asked; the height.
    double layoutChoices(double width, bool withCancel);
    void presentOver(Window& window, const Color& dim);
    void buttonTapped(int index);

    std::shared_ptr<Label> titleLabel;
    std::vector<std::shared_ptr<Button>> buttons;
    std::weak_ptr<ActionSheetDelegate> sheetDelegate;
    int cancelIndex = -1;
    int destructiveIndex = -1;
    std::shared_ptr<View> backdrop;
    bool popover = false;
};

} // namespace kit

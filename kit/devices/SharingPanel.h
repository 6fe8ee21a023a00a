#pragma once

#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class Button;
class Label;
class TextField;
class PopoverArrow;

// The card every sharing stand-in shows: a bar with a left button, a title and a right button,
// then caption-and-value rows, tappable choices and a text preview, as the device's own panels
// show what they were handed. Touches on the card stay on it.
// Thread: main.
class SharingPanel final : public View {
public:
    static constexpr double kBarHeight = 52;
    static constexpr double kRowHeight = 44;
    static constexpr double kChoiceHeight = 54;

    explicit SharingPanel(std::string title);

    // A bar button; the right one is bold, as the device's confirming button.
    Button& setLeftButton(std::string title, std::function<void()> action);
    Button& setRightButton(std::string title, std::function<void()> action);
    void addRow(std::string caption, std::string value);
    // A row whose value the user types, as a composer's recipients.
    TextField& addFieldRow(std::string caption, std::string value);
    Button& addChoice(std::string title, std::function<void()> action);
    void setPreviewText(std::string text);

    std::shared_ptr<Button> leftButton() const { return left; }
    std::shared_ptr<Button> rightButton() const { return right; }
    std::shared_ptr<Button> choiceAtIndex(std::size_t index) const;
    // The value shown in a row: a label, or the field of a row the user types into.
    std::shared_ptr<View> rowValue(std::size_t index) const;
    // Bar, rows and choices; the preview takes what is left below them.
    double contentHeight() const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet&, const Event&) override { }
    void touchesEnded(const TouchSet&, const Event&) override { }

private:
    void addRowView(std::string caption, std::shared_ptr<View> value);
    Button& barButton(std::shared_ptr<Button>& slot, std::string title, std::function<void()> action, bool bold);

    std::shared_ptr<Label> titleLabel;
    std::shared_ptr<View> barLine;
    std::shared_ptr<Button> left;
    std::shared_ptr<Button> right;
    std::vector<std::pair<std::shared_ptr<Label>, std::shared_ptr<View>>> rows; // caption, value
    std::vector<std::shared_ptr<View>> rowLines;
    std::vector<std::shared_ptr<Button>> choices;
    std::shared_ptr<Label> preview;
};

// Where a panel stands: the whole screen (a phone's composer or print panel), a centred sheet over
// a dimmed screen (a tablet's composer), a card at the bottom (a phone's menu) or a card beside a
// rectangle of the screen (a tablet's panels shown from a button).
enum class PanelPlacement { fullScreen, formSheet, bottomCard, popover };

// A panel's placement for the device: phones fill the screen or, for a menu, show a bottom card;
// tablets show a sheet or, given a rectangle, a card beside it.
PanelPlacement panelPlacement(bool isMenu, bool fromRectangle);

// The backdrop that covers the window and holds one panel in its placement, kept as the backdrop
// is resized (the device turned); a tap on the backdrop outside the card calls `outsideTapped`.
// Thread: main.
class SharingBackdrop final : public View {
public:
    // `anchor` (window coordinates) matters only for the popover placement, whose arrow points at it.
    SharingBackdrop(Rect bounds, std::shared_ptr<SharingPanel> panel, PanelPlacement placement, Rect anchor = {});

    SharingPanel& panel() const { return *card; }
    std::function<void()> outsideTapped;

    void layoutSubviews() override;
    void touchesEnded(const TouchSet&, const Event&) override;

private:
    std::shared_ptr<SharingPanel> card;
    std::shared_ptr<PopoverArrow> arrow;
    PanelPlacement placement;
    Rect anchor;
};

} // namespace kit

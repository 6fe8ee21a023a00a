#pragma once

#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class AlertView;
class Button;
class Label;
class TextField;

enum class AlertViewStyle { standard = 0, secureTextInput = 1, plainTextInput = 2, loginAndPasswordInput = 3 };

// An alert's reports; each default does nothing (or allows).
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void willPresentAlertView(AlertView&) { }
    virtual void didPresentAlertView(AlertView&) { }
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*buttonIndex*/) { }
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) { }
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) { }
    // Asked after every edit of a text input; the first button after cancel follows the answer.
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

// The system alert: a panel with a title, a message, optional text inputs and buttons, shown
// over the whole window on a dimmed backdrop until a button is tapped. Buttons are numbered in
// the order they were given, the cancel button (when there is one) first. Two buttons stand side
// by side, other counts are stacked with cancel at the bottom. A tap reports the index to the
// delegate (clicked, will dismiss, did dismiss) and the alert goes away; owners tell alerts apart
// by their tag. The alert view itself is the panel: its direct subviews are the labels, fields and
// buttons, and a subclass may paint its own panel in `drawRect` and restyle them in
// `layoutSubviews` (the parts are placed before it runs).
// Thread: main.
class AlertView : public View {
public:
    static constexpr double kWidth = 284;

    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);
    ~AlertView() override;

    const std::string& title() const;
    const std::string& message() const;
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { alertDelegate = std::move(delegate); }
    AlertViewStyle alertViewStyle() const { return inputStyle; }
    void setAlertViewStyle(AlertViewStyle style);
    // 0 the first input, 1 the password of the login style; none for an index the style lacks.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttons.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex; }
    int firstOtherButtonIndex() const;
    // The button view of an index, so a test or a subclass can find it.
    std::shared_ptr<Button> buttonAtIndex(int index) const;

    // Shows the alert over the main window; an alert already shown stays as it is.
    void show();
    bool isVisible() const { return !backdrop.expired(); }
    // Goes away as if the button had been tapped, without the clicked report.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    void drawRect(Context& context, const Rect& rect) override;
    bool drawsContent() const override { return true; }

private:
    void buttonTapped(int index);
    void placeParts();
    void updateFirstOtherButton();
    bool sideBySide() const;
    void finishDismiss(int index);

    std::shared_ptr<Label> titleLabel;
    std::shared_ptr<Label> messageLabel;
    std::vector<std::shared_ptr<TextField>> fields;
    std::vector<std::shared_ptr<Button>> buttons;
    std::weak_ptr<AlertViewDelegate> alertDelegate;
    AlertViewStyle inputStyle = AlertViewStyle::standard;
    int cancelIndex = -1;
    // The dimmed backdrop holds the alert while it shows; the window holds the backdrop.
    std::weak_ptr<View> backdrop;
    std::vector<int> editObservers;
};

} // namespace kit

#pragma once

#include "app/filemanager/onboarding/SetupView.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

#include <cstdint>
#include <memory>

// The newsletter sign-up page of the setup assistant: a welcome, an invitation, an address row
// and the buttons Skip and Join. Join (or the keyboard's Done key) with a valid address sends the
// "joinNewsletter"/"newsletterJoined" event, stores the address as typed under "userEmail" and ends
// the page. An address that is not valid stays in the field as typed and a hint under the row says
// so, until the text changes; nothing is sent or stored. Skip sends "newsletterNotJoined", stores
// nothing and ends the page. The page itself sends no request.
//
// The layout follows the screen type and orientation of `SDCont` and whether the keyboard is up,
// so the row stays above the keyboard; every change of the keyboard lays the page out again in a
// 0.25 s animation.
// Thread: main.
class MailView final : public SetupView, public kit::TextFieldDelegate {
public:
    static std::shared_ptr<MailView> create(kit::Rect frame);
    explicit MailView(kit::Rect frame);
    ~MailView() override;

    void onJoinButtonAction();
    void onSkipButtonAction();
    bool textFieldShouldReturn(kit::TextField& field) override;
    void keyboardWillBeShown(const kit::Notification& notification);
    void keyboardWillBeHidden(const kit::Notification& notification);
    void layoutSubviews() override;

    bool hasKeyboard() const { return keyboardShown; }
    std::int64_t keyboardHeight() const { return keyboardPoints; }
    const std::shared_ptr<kit::ImageView>& headImage() const { return head; }
    const std::shared_ptr<kit::ImageView>& mailIcon() const { return icon; }
    const std::shared_ptr<kit::Label>& welcomeLabel() const { return welcome; }
    const std::shared_ptr<kit::Label>& textView() const { return invitation; }
    const std::shared_ptr<kit::ImageView>& emailBackground() const { return row; }
    const std::shared_ptr<kit::Label>& emailLabel() const { return caption; }
    const std::shared_ptr<kit::TextField>& emailField() const { return field; }
    const std::shared_ptr<kit::Label>& emailHint() const { return hint; }
    const std::shared_ptr<kit::Button>& skipButton() const { return skip; }
    const std::shared_ptr<kit::Button>& joinButton() const { return join; }

private:
    void buildButton(kit::Button& button, const char* background, const char* titleKey, kit::Color titleColor);
    void layoutPhone(double width);
    void layoutTablet(double width, double height);
    // Frames the caption and separator inside the row and the field and buttons around it.
    void layoutRowParts(double captionPadding, double separatorGap, double separatorY, double separatorHeight,
        double fieldGap, double buttonGap, double buttonCut, double buttonSpacing);
    void showHint(bool shown);
    void relayoutAnimated();

    std::shared_ptr<kit::ImageView> background = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> head = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Label> welcome = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Label> invitation = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ImageView> icon = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> row = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Label> caption = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ImageView> separator = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::TextField> field = std::make_shared<kit::TextField>();
    std::shared_ptr<kit::Label> hint = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Button> skip = std::make_shared<kit::Button>();
    std::shared_ptr<kit::Button> join = std::make_shared<kit::Button>();
    bool keyboardShown = false;
    std::int64_t keyboardPoints = 0;
    kit::NotificationCenter::ObserverId showObserver = 0;
    kit::NotificationCenter::ObserverId hideObserver = 0;
};

#pragma once

#include "app/cloud/KoofrManager.h"
#include "app/foundation/CustomButton.h"

#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZEBItemView;

// The owner of the link panel: it hands over the signed-in cloud client and presents and dismisses
// the panel's mail and message composers, animated.
class FMKoofrLinkViewDelegate {
public:
    virtual ~FMKoofrLinkViewDelegate() = default;
    virtual std::shared_ptr<KoofrManager> getKoofrManager() = 0;
    virtual void presentViewController(std::shared_ptr<kit::ViewController> composer, bool animated) = 0;
    // The composer has finished; it may already have left the screen by itself.
    virtual void dismissViewController(const std::shared_ptr<kit::ViewController>& composer, bool animated) = 0;
};

// The panel in which the user manages the public links of one document or folder: the download
// link and, for a folder, the receive link (a tab strip switches between the two sides). Each side
// creates or removes its link, turns the link's password on or off (the service makes the
// password; the user never types one) and hands the link on by mail, text message or clipboard.
// Only the first link of each kind in `links` is shown and acted on. A failed request puts the
// side back as it was and tells the user nothing. The panel keeps its own copy of the item's links
// and sets the item's link mark when the first link appears and clears it with the last.
// Thread: main. The delegate is not retained.
class FMKoofrLinkView final : public kit::View,
                              public kit::AlertViewDelegate,
                              public kit::MailComposeDelegate,
                              public kit::MessageComposeDelegate {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr int kRemoveDownloadLinkTag = 1000;
    static constexpr int kRemoveReceiveLinkTag = 1001;
    static constexpr double kChangeDuration = 0.2;
    static constexpr double kNoticeShown = 1.0;
    static constexpr double kNoticeFade = 1.0;

    // The views of one side, back to front as they sit in `pannel`.
    struct Side {
        bool receive = false;
        std::shared_ptr<kit::View> pannel;
        std::shared_ptr<kit::Button> createLink;
        std::shared_ptr<kit::Label> linkDesc;
        std::shared_ptr<kit::View> linkBg;
        std::shared_ptr<kit::Label> linkLabel;
        std::shared_ptr<CustomButton> mailButton;
        std::shared_ptr<CustomButton> smsButton;
        std::shared_ptr<CustomButton> clipboardButton;
        std::shared_ptr<kit::Button> passwordButton;
        std::shared_ptr<kit::Label> passwordDescLabel;
        std::shared_ptr<kit::ImageView> passwordIcon;
        std::shared_ptr<kit::View> passwordUnderline;
        std::shared_ptr<kit::Label> passwordLabel;
        std::shared_ptr<kit::View> bottomPannel;
        std::shared_ptr<kit::Button> removeButton;
        std::shared_ptr<kit::ActivityIndicatorView> creating; // while a creation runs
    };

    // `path`: the item's local path, which the client turns into the cloud mount and path.
    static std::shared_ptr<FMKoofrLinkView> create(kit::Rect frame, const std::shared_ptr<ZEBItemView>& item,
        KoofrManager::Links links, std::string path, std::weak_ptr<FMKoofrLinkViewDelegate> delegate);
    FMKoofrLinkView(Key, kit::Rect frame, const std::shared_ptr<ZEBItemView>& item, KoofrManager::Links links,
        std::string path, std::weak_ptr<FMKoofrLinkViewDelegate> delegate);

    // A caption view of a share button: the icon over a caption of up to two lines.
    static std::shared_ptr<kit::View> createShareButtonView(
        const std::optional<kit::Image>& image, const std::string& text);
    // What mail and message send, and what the clipboard gets.
    static std::string linkText(const kLink& link, ZEBItemView& item);
    static std::string clipboardText(const kLink& link);

    std::shared_ptr<kLink> getDownloadLink() const { return firstLink(false); }
    std::shared_ptr<kLink> getReceiveLink() const { return firstLink(true); }
    const KoofrManager::Links& links() const { return linkList; }
    const std::string& path() const { return itemPath; }
    int activeTab() const { return tab; }
    const Side& downloadSide() const { return download; }
    const Side& receiveSide() const { return receive; }
    // The tab strip, made only for folders.
    struct Tabs {
        std::shared_ptr<kit::View> tabPannel;
        std::shared_ptr<kit::View> leftHLine, rightHLine, leftVLine, centerVLine, rightVLine, topLeftHLine,
            topRightHLine;
        std::shared_ptr<kit::Button> downloadTabButton;
        std::shared_ptr<kit::Button> uploadTabButton;
    };
    const Tabs& tabs() const { return tabStrip; }
    // The copied notice while it shows.
    std::shared_ptr<kit::View> copiedNotice() const { return notice.lock(); }
    const std::shared_ptr<kit::MailComposer>& mailViewController() const { return mail; }
    const std::shared_ptr<kit::MessageComposer>& smsViewController() const { return sms; }

    void downloadTabButtonAction() { switchTo(0); }
    void uploadTabButtonAction() { switchTo(1); }
    void createDownloadLinkAction() { createLinkAction(download); }
    void createReceiveLinkAction() { createLinkAction(receive); }
    void removeDownloadLinkButtonAction() { removeLinkButtonAction(download); }
    void removeReceiveLinkButtonAction() { removeLinkButtonAction(receive); }
    void removeDownloadLink() { removeLink(download); }
    void removeReceiveLink() { removeLink(receive); }
    void downloadPasswordButtonAction() { passwordButtonAction(download); }
    void receivePasswordButtonAction() { passwordButtonAction(receive); }
    void downloadMailButtonAction() { sendMail(getDownloadLink()); }
    void receiveMailButtonAction() { sendMail(getReceiveLink()); }
    void downloadSmsButtonAction() { sendSms(getDownloadLink()); }
    void receiveSmsButtonAction() { sendSms(getReceiveLink()); }
    void downloadClipboardButtonAction() { copyToClipboard(getDownloadLink()); }
    void receiveClipboardButtonAction() { copyToClipboard(getReceiveLink()); }
    void sendMail(const std::shared_ptr<kLink>& link);
    void sendSms(const std::shared_ptr<kLink>& link);
    void copyToClipboard(const std::shared_ptr<kLink>& link);

    void layoutSubviews() override;
    void updateTabLines();

    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override;
    void mailComposeControllerDidFinish(
        kit::MailComposer& composer, kit::MailComposeResult result, const std::optional<kit::Error>& error) override;
    void messageComposeViewControllerDidFinish(
        kit::MessageComposer& composer, kit::MessageComposeResult result) override;

private:
    void build();
    void buildTabStrip();
    void buildSide(Side& side);
    std::shared_ptr<CustomButton> makeShareButton(
        Side& side, const char* icon, const char* caption, void (FMKoofrLinkView::*action)());
    // A button action that reaches the panel only while it lives.
    std::function<void(kit::Control&)> action(void (FMKoofrLinkView::*member)());
    std::shared_ptr<FMKoofrLinkView> self();
    std::shared_ptr<kLink> firstLink(bool receive) const;
    std::shared_ptr<kLink> linkOf(const Side& side) const { return firstLink(side.receive); }
    // Shows the side as its link (or the lack of one) asks.
    void showLink(Side& side);
    void showPassword(Side& side, const kLink* link);
    void layoutSide(Side& side, double W, double H);
    void layoutTabStrip();
    void layoutAnimated();
    void switchTo(int tab);
    void createLinkAction(Side& side);
    void removeLinkButtonAction(Side& side);
    void removeLink(Side& side);
    void passwordButtonAction(Side& side);
    void showCopiedNotice();
    static void event(const std::string& label);

    std::weak_ptr<FMKoofrLinkViewDelegate> delegate;
    std::shared_ptr<ZEBItemView> item;
    bool itemIsFile = false;
    KoofrManager::Links linkList;
    std::string itemPath;
    int tab = 0;
    Tabs tabStrip;
    Side download;
    Side receive { true };
    std::weak_ptr<kit::View> notice;
    std::shared_ptr<kit::MailComposer> mail;
    std::shared_ptr<kit::MessageComposer> sms;
};

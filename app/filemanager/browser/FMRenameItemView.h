#pragma once

#include "app/filemanager/browser/FMRenameItemViewDelegate.h"
#include "app/filemanager/lock/PasswordCreateViewDelegate.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FMFolderView;
class PasswordCreateView;
class ZEBItemView;

// The full-width panel over the file manager's content area in which the user renames a document
// or a folder (kind 0), names a folder just added under a proposed name (kind 1), or chooses
// whether a folder of a shared cloud mount stays in step with the cloud (kind 2). It shows the
// item's picture large and, by kind, a name field with eight colour tags, a passcode lock for
// folders, share and link buttons while signed in, or the start/stop synchronisation buttons.
//
// The panel changes no stored data: it reports one result to its owner (held weakly) as it begins
// closing, and the owner carries it out. The owner drives it: it flies the item's picture in,
// then sends `showThumbnail` and `setViewShown(true)`; Done and Cancel of its tool bar are `close`
// and `cancel`, both ignored until then. A panel is used once; it removes itself from its superview
// at the end of its closing animation, after `didCloseFMRenameItemView`.
// Thread: main; the picture renders run on the global queue and come back to the main thread.
class FMRenameItemView final : public kit::View,
                               public kit::TextFieldDelegate,
                               public PasswordCreateViewDelegate,
                               public kit::AlertViewDelegate {
public:
    static constexpr int kRename = 0;
    static constexpr int kCreate = 1;
    static constexpr int kSyncOptions = 2;
    static constexpr int kStopSyncAlertTag = 1001;
    static constexpr double kCloseDuration = 0.4;
    static constexpr double kPageSlideDuration = 0.3;
    // The characters a name may not hold, typed or pasted.
    static constexpr std::string_view kRefusedCharacters = "\\/:*?\"<>|";
    // The edit menu over a create panel's selection is hidden again after each of these delays.
    static constexpr std::array<double, 5> kMenuHideDelays { 0.02, 0.04, 0.06, 0.08, 0.1 };

    // `frame` is the content area below the owner's tool bar; `parentFolder` the folder the item
    // lies in (none for a root); `returnFrame` the item picture's frame in the owner's coordinates.
    static std::shared_ptr<FMRenameItemView> create(kit::Rect frame, std::shared_ptr<ZEBItemView> item,
        std::shared_ptr<FMFolderView> parentFolder, int type, kit::Rect returnFrame,
        std::weak_ptr<FMRenameItemViewDelegate> delegate);
    FMRenameItemView(kit::Rect frame, std::shared_ptr<ZEBItemView> item, std::shared_ptr<FMFolderView> parentFolder,
        int type, kit::Rect returnFrame, std::weak_ptr<FMRenameItemViewDelegate> delegate);
    ~FMRenameItemView() override;

    // The picture's frame in the panel's coordinates: where the owner's opening flight ends.
    kit::Rect thumbnailFrame() const { return thumbnail->frame(); }
    // Puts the frame view (when there is one) and then the picture into the rename page.
    void showThumbnail();
    bool viewShown() const { return shown; }
    void setViewShown(bool viewShown) { shown = viewShown; }
    // The tool bar's Done and Cancel.
    void close();
    void cancel();
    // The owner's members or link panel closed: the name field takes the keyboard again.
    void shareViewClosed();
    void linksViewClosed();

    // The panel's buttons.
    void colorButtonAction(int code);
    void lockButtonAction();
    void shareButtonAction();
    void linkButtonAction();
    void startSyncButtonAction();
    void stopSyncButtonAction();

    void passwordSetTo(const std::optional<std::string>& password, int type) override;
    void createPasswordCanceled() override;
    void passwordMatches() override { }
    bool textFieldShouldChangeCharactersInRange(
        kit::TextField&, kit::TextRange, const std::string& replacement) override;
    void textFieldDidBeginEditing(kit::TextField& field) override;
    void textFieldDidEndEditing(kit::TextField& field) override;
    bool textFieldShouldReturn(kit::TextField& field) override;
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int buttonIndex) override;

    void layoutSubviews() override;
    void didMoveToWindow() override;
    // Touches on the background stay here: the screen behind takes none.
    void touchesBegan(const kit::TouchSet&, const kit::Event&) override { }
    void touchesMoved(const kit::TouchSet&, const kit::Event&) override { }
    void touchesEnded(const kit::TouchSet&, const kit::Event&) override { }
    void touchesCancelled(const kit::TouchSet&, const kit::Event&) override { }

    // State and parts, for the owner and tests.
    int type() const { return kind; }
    const std::shared_ptr<ZEBItemView>& item() const { return itemView; }
    kit::Rect returnFrame() const { return returnRect; }
    int color() const { return chosenColor; }
    bool cancelled() const { return cancelFlag; }
    bool renameFile() const { return isFile; }
    bool setPassword() const { return settingPassword; }
    const std::optional<std::string>& passwordKey() const { return passcode; }
    std::int64_t passwordType() const { return passcodeType; }
    const std::string& currTitle() const { return savedTitle; }
    bool shareView() const { return shareViewOpen; }
    bool linksView() const { return linksViewOpen; }
    bool folderIsSynching() const { return synching; }
    bool closing() const { return closeBegun; }
    kit::View& renameScrollPannel() { return *strip; }
    kit::View& renamePannel() { return *renamePage; }
    kit::View& passwordPannel() { return *passwordPage; }
    kit::TextField* textField() const { return nameField.get(); }
    kit::ImageView& thumbnailView() { return *thumbnail; }
    kit::ImageView* folderFrameImageView() const { return folderFrame.get(); }
    kit::Button* lockButton() const { return lock.get(); }
    kit::ImageView* selectedButton() const { return selectionFrame.get(); }
    // Square `code` (0 none … 7 gray); none for a kind without colours.
    kit::Button* colorButton(int code) const;
    kit::Button* shareButton() const { return share.get(); }
    kit::Button* linkButton() const { return link.get(); }
    kit::Button* stopSyncButton() const { return stopSync.get(); }
    kit::Button* startSyncButton() const { return startSync.get(); }
    PasswordCreateView* passwordCreateView() const { return passcodeSheet.get(); }
    std::shared_ptr<kit::AlertView> stopSyncAlert() const { return stopAlert.lock(); }
    // A picture render started for the panel has not come back yet.
    bool rendering() const { return *rendersRunning > 0; }

private:
    // The folder frame of a sub-folder's picture, stretched around it.
    static std::optional<kit::Image> subfolderFrameImage();
    void build();
    void buildPicture();
    void startRender();
    void buildSyncButtons();
    void buildNameField();
    void buildFolderButtons();
    void buildColorButtons();
    void showLockLook();
    bool sharedRoot(std::int64_t folderKey);
    // Layout pieces.
    kit::Rect pictureFrame() const;
    kit::Rect fieldFrame(kit::Rect picture) const;
    void placeColorRow(kit::Rect field);
    void selectColor(int code);
    // Editing and closing.
    void takeKeyboard();
    void giveUpKeyboard();
    void hideEditMenu();
    void stopWatchingMenu();
    void slideStrip(bool toPasscode);
    void beginClose();
    std::shared_ptr<kit::View> makeFlyingCopy(kit::Rect frame) const;
    void report();
    std::shared_ptr<FMRenameItemViewDelegate> owner() const { return delegate.lock(); }
    std::shared_ptr<FMFolderView> folder() const;

    const int kind;
    std::weak_ptr<FMRenameItemViewDelegate> delegate;
    std::shared_ptr<ZEBItemView> itemView;
    std::shared_ptr<FMFolderView> parent;
    const kit::Rect returnRect;
    const bool isFile;
    std::shared_ptr<kit::View> strip = std::make_shared<kit::View>();
    std::shared_ptr<kit::View> renamePage = std::make_shared<kit::View>();
    std::shared_ptr<kit::View> passwordPage = std::make_shared<kit::View>();
    std::shared_ptr<kit::TextField> nameField;
    std::shared_ptr<kit::ImageView> thumbnail = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> folderFrame;
    std::shared_ptr<kit::Button> lock;
    std::shared_ptr<kit::ImageView> selectionFrame;
    std::vector<std::shared_ptr<kit::Button>> colorSquares;
    std::shared_ptr<kit::Button> share;
    std::shared_ptr<kit::Button> link;
    std::shared_ptr<kit::Button> stopSync;
    std::shared_ptr<kit::Button> startSync;
    std::shared_ptr<PasswordCreateView> passcodeSheet;
    std::weak_ptr<kit::AlertView> stopAlert;
    int chosenColor = 0;
    // A colour the user picked survives later layout passes (a turn of the device).
    bool colorPicked = false;
    bool cancelFlag = false;
    bool settingPassword = false;
    std::optional<std::string> passcode;
    std::int64_t passcodeType = 0;
    std::string savedTitle;
    bool shareViewOpen = false;
    bool linksViewOpen = false;
    bool synching = false;
    bool shown = false;
    bool closeBegun = false;
    std::optional<kit::NotificationCenter::ObserverId> menuObserver;
    std::vector<kit::DispatchToken> menuHides;
    std::shared_ptr<std::atomic<int>> rendersRunning = std::make_shared<std::atomic<int>>(0);
};

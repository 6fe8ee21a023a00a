#pragma once

#include "app/cloud/KoofrManager.h"
#include "app/filemanager/cloudpanels/CustomKoofrShareViewCell.h"
#include "app/filemanager/cloudpanels/FMKoofrShareViewDelegate.h"

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class FMXml;
class ZEBItemView;

// The members panel of a library folder shared through the cloud service: who shares it, with an
// add row (an e-mail address), rows that open to change a member's two rights (modify, manage the
// share), remove controls and a bar to stop sharing. The rights of the signed-in user are fixed
// when the panel is built: a folder nobody shares yet, or one where the user is listed as owner or
// with the right to manage the share, may be edited; only its owner may stop sharing. The member
// list shown is the folder mount's own, so it follows the sharing operations. The host places the
// panel, closes it (after `prepareToClose`) and answers the catalogue and the cloud client.
// Thread: main; the cloud client answers there.
class FMKoofrShareView final : public kit::View,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate,
                               public kit::TextFieldDelegate,
                               public kit::AlertViewDelegate,
                               public CustomKoofrShareViewCellDelegate {
public:
    static constexpr const char* kCellIdentifier = "ShareViewCellIdentifier";
    static constexpr int kStopSharingTag = 100;
    static constexpr int kRemoveMemberTag = 101;
    static constexpr double kBarHeight = 60;

    static std::shared_ptr<FMKoofrShareView> initWithFrame(
        kit::Rect frame, const std::shared_ptr<ZEBItemView>& item, std::weak_ptr<FMKoofrShareViewDelegate> delegate);
    FMKoofrShareView(
        kit::Rect frame, std::shared_ptr<ZEBItemView> item, std::weak_ptr<FMKoofrShareViewDelegate> delegate);

    // Hides the keyboard; the host calls it before it takes the panel away.
    void prepareToClose();
    // The folder's member list (the mount's own, none when it has none), with the pictures asked for.
    KoofrManager::Users* getUsers();
    void addMember(const std::string& email);
    void removeMember(const std::shared_ptr<kUser>& user);
    static bool NSStringIsValidEmail(const std::string& text);

    void addMemberButtonAction();
    void removeButtonAction();
    bool textFieldShouldReturn(kit::TextField& field) override;
    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override;

    int tableViewNumberOfRowsInSection(kit::TableView&, int section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, kit::IndexPath path) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, kit::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, kit::IndexPath) override { }

    void expandCollapseCell(CustomKoofrShareViewCell& cell) override;
    void changePermissionsForCell(CustomKoofrShareViewCell& cell) override;
    void removeUserForCell(CustomKoofrShareViewCell& cell) override;

    void layoutSubviews() override;

    // The parts, for the host and tests.
    bool canEdit() const { return editable; }
    bool isOwner() const { return owner; }
    const std::shared_ptr<ZEBItemView>& item() const { return folderItem; }
    // The member list shown: the folder mount's own, looked up on each use (the client replaces
    // its mounts when it loads them again); none after sharing stopped until a new add.
    KoofrManager::Users* koofrUsers() const;
    std::int64_t expandedCell() const { return expanded; }
    kit::Label* addMemberLabel() const { return addLabel.get(); }
    kit::Button* addMemberButton() const { return addButton.get(); }
    kit::TextField* emailTextField() const { return emailField.get(); }
    kit::ActivityIndicatorView* addActivityIndicator() const { return spinner.get(); }
    kit::Label& membersLabel() const { return *listLabel; }
    kit::TableView& shareTableView() const { return *table; }
    kit::View& bottomPannel() const { return *bar; }
    kit::Button& removeButton() const { return *stopButton; }
    // The question shown last (stop sharing, remove a member) or the invalid-address notice.
    const std::shared_ptr<kit::AlertView>& shownAlert() const { return alert; }

private:
    void build();
    std::shared_ptr<KoofrManager> client() const;
    // The folder's local path ("Local/Projects"); every cloud call names the folder by it.
    std::string folderPath() const;
    void decideRights();
    void loadPictures();
    void showMembersParts(bool shown);
    void markShared(bool shared);
    void stopAddActivity();
    void ask(const std::string& title, const std::string& message, const std::string& confirm, int tag);
    std::shared_ptr<FMKoofrShareView> self();

    std::weak_ptr<FMKoofrShareViewDelegate> delegate;
    std::shared_ptr<ZEBItemView> folderItem;
    FMXml* xml = nullptr;
    bool editable = false;
    bool owner = false;
    bool holdsUsers = false;
    std::int64_t expanded = -1;
    std::set<std::string> picturesAsked;
    std::shared_ptr<kit::Label> addLabel;
    std::shared_ptr<kit::Button> addButton;
    std::shared_ptr<kit::TextField> emailField;
    std::shared_ptr<kit::ActivityIndicatorView> spinner;
    std::shared_ptr<kit::Label> listLabel;
    std::shared_ptr<kit::TableView> table;
    std::shared_ptr<kit::View> bar;
    std::shared_ptr<kit::Button> stopButton;
    std::shared_ptr<kit::AlertView> alert;
    std::shared_ptr<kUser> memberToRemove;
};

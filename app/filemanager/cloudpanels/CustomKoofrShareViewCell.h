#pragma once

#include "app/cloud/CloudRecords.h"

#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableViewCell.h"

#include <memory>
#include <optional>

class CustomKoofrShareViewCell;

// What a member's row asks of the members panel; the row is told apart by its tag (the row index).
class CustomKoofrShareViewCellDelegate {
public:
    virtual ~CustomKoofrShareViewCellDelegate() = default;
    virtual void expandCollapseCell(CustomKoofrShareViewCell& cell) = 0;
    virtual void changePermissionsForCell(CustomKoofrShareViewCell& cell) = 0;
    virtual void removeUserForCell(CustomKoofrShareViewCell& cell) = 0;
};

// One member of a shared folder: picture, name and e-mail address, the role (which opens and closes
// the row when the panel may edit) and, when it may, a remove control. The opened row, 250 points
// high, shows the two rights as switches and a save button; a closed row of 60 points clips them.
// The row shows the member's permission set and writes the switches into that very set on saving.
// Thread: main.
class CustomKoofrShareViewCell final : public kit::TableViewCell {
public:
    static constexpr double kClosedHeight = 60;
    static constexpr double kOpenedHeight = 250;

    static std::shared_ptr<CustomKoofrShareViewCell> initWithDelegate(
        std::weak_ptr<CustomKoofrShareViewCellDelegate> delegate, const std::string& reuseIdentifier, bool canEdit);
    CustomKoofrShareViewCell(
        std::weak_ptr<CustomKoofrShareViewCellDelegate> delegate, const std::string& reuseIdentifier, bool canEdit);

    // Stores the set (the member record's own, held through the record; saving writes into it)
    // and shows it.
    void setPermissions(std::shared_ptr<kPermissions> permissions);
    const std::shared_ptr<kPermissions>& permissions() const { return shown; }
    // An absent picture leaves the shown one.
    void setProfilePicture(const std::optional<kit::Image>& image);

    void permissionsButtonAction();
    void deleteButtonAction();
    void toggledSwitch();
    void saveChangesButtonAction();

    bool canEdit() const { return editable; }
    kit::Label& name() { return *nameLabel; }
    kit::Label& email() { return *emailLabel; }
    kit::ImageView& profilePictureView() { return *picture; }
    kit::Button& permissionsButton() { return *roleButton; }
    kit::Button* deleteButton() { return removeButton.get(); }
    kit::Switch& canModify() { return *modifySwitch; }
    kit::Switch& canManageShare() { return *manageSwitch; }
    kit::Label& canModifyLabel() { return *modifyLabel; }
    kit::Label& canManageShareLabel() { return *manageLabel; }
    kit::Button& saveChangesButton() { return *saveButton; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void build();
    std::shared_ptr<kit::Label> makeLabel(double size) const;

    std::weak_ptr<CustomKoofrShareViewCellDelegate> delegate;
    bool editable = false;
    std::shared_ptr<kPermissions> shown;
    std::shared_ptr<kit::ImageView> picture;
    std::shared_ptr<kit::Label> nameLabel;
    std::shared_ptr<kit::Label> emailLabel;
    std::shared_ptr<kit::Button> roleButton;
    std::shared_ptr<kit::Button> removeButton;
    std::shared_ptr<kit::Switch> modifySwitch;
    std::shared_ptr<kit::Label> modifyLabel;
    std::shared_ptr<kit::Switch> manageSwitch;
    std::shared_ptr<kit::Label> manageLabel;
    std::shared_ptr<kit::Button> saveButton;
};

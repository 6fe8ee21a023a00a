/*
 * Fills and lays out one row of a member list. The row's parts are created once, in build(); after
 * that setPermissions and setProfilePicture put a member in, layoutSubviews places the parts for
 * the current width, and prepareForReuse empties the row for the next member. Button taps go
 * through the row's own action methods to the weakly held delegate, which gets the row itself and
 * can read what it needs from it. A switch change stays inside the row, where it enables saving.
 */
#include "app/filemanager/cloudpanels/CustomKoofrShareViewCell.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <algorithm>

namespace {

using popup_resources::text;

using fm_services::sd;

// In a row 320 wide the role button runs from 220 to 290, where the 30 wide remove button begins.
constexpr double kRoleWidth = 70;

} // namespace

std::shared_ptr<CustomKoofrShareViewCell> CustomKoofrShareViewCell::initWithDelegate(
    std::weak_ptr<CustomKoofrShareViewCellDelegate> delegate, const std::string& reuseIdentifier, bool canEdit)
{
    // Two steps, because build() calls shared_from_this(), which works only once a shared_ptr owns
    // the row. Until build() has run the parts are null and the accessors must not be used.
    auto cell = std::make_shared<CustomKoofrShareViewCell>(std::move(delegate), reuseIdentifier, canEdit);
    cell->build();
    return cell;
}

CustomKoofrShareViewCell::CustomKoofrShareViewCell(
    std::weak_ptr<CustomKoofrShareViewCellDelegate> delegate, const std::string& reuseIdentifier, bool canEdit)
    : kit::TableViewCell(reuseIdentifier)
    , delegate(std::move(delegate))
    , editable(canEdit)
{
}

std::shared_ptr<kit::Label> CustomKoofrShareViewCell::makeLabel(double size) const
{
    auto label = std::make_shared<kit::Label>();
    label->setFont(popup_resources::font("HelveticaNeue-Light", size));
    label->setTextColor(kit::Color::white());
    label->setBackgroundColor(kit::Color::clear());
    return label;
}

void CustomKoofrShareViewCell::build()
{
    setBackgroundColor(kit::Color::clear());
    contentView().setBackgroundColor(kit::Color::clear());
    setClipsToBounds(true);
    contentView().setClipsToBounds(true);
    // The row owns its controls and they keep these handlers, so a strong pointer here would be a
    // cycle that keeps the row alive.
    std::weak_ptr<CustomKoofrShareViewCell> weakSelf
        = std::static_pointer_cast<CustomKoofrShareViewCell>(shared_from_this());
    const auto on = [weakSelf](void (CustomKoofrShareViewCell::*action)()) {
        return [weakSelf, action](kit::Control&) {
            if (auto self = weakSelf.lock())
                ((*self).*action)();
        };
    };

    picture = std::make_shared<kit::ImageView>(kit::Rect::make(5, 10, 40, 40));
    picture->setImage(sd().imageNamedCached("fm_emptyProfile.png"));
    contentView().addSubview(picture);
    nameLabel = makeLabel(17);
    emailLabel = makeLabel(15);
    contentView().addSubview(nameLabel);
    contentView().addSubview(emailLabel);

    roleButton = std::make_shared<kit::Button>();
    roleButton->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
    roleButton->addTarget(on(&CustomKoofrShareViewCell::permissionsButtonAction), kit::kControlEventTouchUpInside);
    contentView().addSubview(roleButton);
    // A read-only row has no remove button at all, so later uses test the pointer first.
    if (editable) {
        removeButton = std::make_shared<kit::Button>();
        removeButton->setImage(sd().imageNamedCached("fm_searchFieldClearIcon.png"), kit::kControlStateNormal);
        removeButton->addTarget(on(&CustomKoofrShareViewCell::deleteButtonAction), kit::kControlEventTouchUpInside);
        contentView().addSubview(removeButton);
    }

    modifySwitch = std::make_shared<kit::Switch>();
    manageSwitch = std::make_shared<kit::Switch>();
    modifyLabel = makeLabel(18);
    manageLabel = makeLabel(18);
    modifyLabel->setText(text("Can modify"));
    manageLabel->setText(text("Can manage share"));
    for (const auto& control : { modifySwitch, manageSwitch }) {
        control->addTarget(on(&CustomKoofrShareViewCell::toggledSwitch), kit::kControlEventValueChanged);
        contentView().addSubview(control);
    }
    contentView().addSubview(modifyLabel);
    contentView().addSubview(manageLabel);

    saveButton = std::make_shared<kit::Button>();
    saveButton->setBackgroundColor(sd().defaultSelectionColor());
    saveButton->setTitle(text("Save"), kit::kControlStateNormal);
    saveButton->setTitleColor(kit::Color::black(), kit::kControlStateNormal);
    saveButton->layer().setCornerRadius(5);
    saveButton->setEnabled(false);
    saveButton->addTarget(on(&CustomKoofrShareViewCell::saveChangesButtonAction), kit::kControlEventTouchUpInside);
    contentView().addSubview(saveButton);
}

void CustomKoofrShareViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double width = bounds().width();
    nameLabel->setFrame(kit::Rect::make(55, 3, width - 160, 25));
    emailLabel->setFrame(kit::Rect::make(55, 28, width - 160, 22));
    roleButton->setFrame(kit::Rect::make(width - 100, 0, kRoleWidth, kClosedHeight));
    // The role reads from the left edge of its button.
    const double titleWidth = roleButton->titleLabel().sizeThatFits({}).width;
    // A title 30 wide gets a right inset of 40; one wider than 70 gets 0 instead of a negative
    // inset.
    roleButton->setTitleEdgeInsets({ 0, 0, 0, std::max(0.0, kRoleWidth - titleWidth) });
    if (removeButton)
        removeButton->setFrame(kit::Rect::make(width - 30, 0, 30, kClosedHeight));
    // The centres are set before the labels, whose left edge and height come from the switches'
    // frames. The save button below ends at 235, inside the opened height of 250.
    modifySwitch->setCenter({ 45, 105 });
    manageSwitch->setCenter({ 45, 155 });
    for (const auto& [control, label] : { std::pair { modifySwitch, modifyLabel }, std::pair { manageSwitch, manageLabel } }) {
        const double left = control->frame().maxX() + 10;
        label->setFrame(kit::Rect::make(left, control->frame().minY(), width - 10 - left, control->frame().height()));
    }
    saveButton->setFrame(kit::Rect::make(50, 195, width - 100, 40));
}

void CustomKoofrShareViewCell::prepareForReuse()
{
    // A reused row starts as a new one: nothing of the previous member stays.
    shown.reset();
    nameLabel->setText({});
    emailLabel->setText({});
    // Needed because setProfilePicture ignores an absent image and would leave the last member's
    // picture.
    picture->setImage(sd().imageNamedCached("fm_emptyProfile.png"));
    // A change the previous member's row left unsaved must not enable saving for the next one.
    saveButton->setEnabled(false);
}

void CustomKoofrShareViewCell::setPermissions(std::shared_ptr<kPermissions> permissions)
{
    // A null set is stored too, but the views then keep what they show.
    shown = std::move(permissions);
    if (!shown)
        return;
    // The owner's role is fixed: no tap and no removal. The other branch undoes both, since a
    // reused row may have shown an owner before.
    if (shown->OWNER) {
        roleButton->setTitle(text("owner"), kit::kControlStateNormal);
        roleButton->setEnabled(false);
        if (removeButton)
            removeButton->setHidden(true);
    } else {
        const std::string role = text(shown->WRITE ? "write" : "read");
        roleButton->setTitle(role, kit::kControlStateNormal);
        if (editable)
            roleButton->titleLabel().setAttributedText(role, { kit::TextRun { 0, role.size(), {}, {}, true } });
        roleButton->setEnabled(true);
        if (removeButton)
            removeButton->setHidden(false);
    }
    modifySwitch->setOn(shown->WRITE);
    manageSwitch->setOn(shown->MOUNT);
    // The role title may have a new width, and its inset is worked out in layoutSubviews.
    setNeedsLayout();
}

void CustomKoofrShareViewCell::setProfilePicture(const std::optional<kit::Image>& image)
{
    if (image)
        picture->setImage(image);
}

void CustomKoofrShareViewCell::permissionsButtonAction()
{
    if (auto owner = delegate.lock())
        owner->expandCollapseCell(*this);
}

void CustomKoofrShareViewCell::deleteButtonAction()
{
    if (auto owner = delegate.lock())
        owner->removeUserForCell(*this);
}

void CustomKoofrShareViewCell::toggledSwitch()
{
    // Turning a switch back again leaves saving enabled; no comparison with the stored set is
    // made.
    saveButton->setEnabled(true);
}

void CustomKoofrShareViewCell::saveChangesButtonAction()
{
    // The set is not changed here; the delegate can read the new rights from canModify() and
    // canManageShare().
    if (auto owner = delegate.lock())
        owner->changePermissionsForCell(*this);
}

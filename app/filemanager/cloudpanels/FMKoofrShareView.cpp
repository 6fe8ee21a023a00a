/*
 * Shows who shares a cloud folder and lets a user with the rights add members, change their
 * permissions, remove them or stop the sharing. The member list stays with the cloud manager,
 * which is reached through the delegate. The panel looks the list up by folder path at each use
 * and keeps just a flag that says whether to use it. The user's rights are worked out once, while
 * the panel is built, and decide which controls exist. Requests answer through blocks that hold
 * the panel weakly, then update the flag or the open row and reload the table.
 */
#include "app/filemanager/cloudpanels/FMKoofrShareView.h"

#include "app/filemanager/browser/FMFolderView.h"
#include "app/foundation/EmailAddress.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/library/FMXml.h"

#include "kit/foundation/Text.h"

#include <algorithm>
#include <cctype>

namespace {

using popup_resources::text;

using fm_services::sd;

constexpr double kListWidth = 500;

bool sameAddress(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

std::shared_ptr<kit::Label> heading(const std::string& title)
{
    auto label = std::make_shared<kit::Label>();
    label->setText(title);
    label->setTextColor(kit::Color::white());
    label->setFont(popup_resources::font("HelveticaNeue", 20));
    label->setTextAlignment(kit::TextAlignment::left);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

} // namespace

// Construction takes two steps because build() needs self(), and shared_from_this() works only
// once a shared_ptr owns the object. A panel made by the constructor alone has no subviews.
std::shared_ptr<FMKoofrShareView> FMKoofrShareView::initWithFrame(
    kit::Rect frame, const std::shared_ptr<ZEBItemView>& item, std::weak_ptr<FMKoofrShareViewDelegate> delegate)
{
    auto panel = std::make_shared<FMKoofrShareView>(frame, item, std::move(delegate));
    panel->build();
    return panel;
}

FMKoofrShareView::FMKoofrShareView(
    kit::Rect frame, std::shared_ptr<ZEBItemView> item, std::weak_ptr<FMKoofrShareViewDelegate> delegate)
    : kit::View(frame)
    , delegate(std::move(delegate))
    , folderItem(std::move(item))
{
}

std::shared_ptr<FMKoofrShareView> FMKoofrShareView::self()
{
    return std::static_pointer_cast<FMKoofrShareView>(shared_from_this());
}

// Asks the host each time and gives null once the host is gone, so callers check the result before
// a request.
std::shared_ptr<KoofrManager> FMKoofrShareView::client() const
{
    auto host = delegate.lock();
    return host ? host->getKoofrManager() : nullptr;
}

// Gives an empty string when the tree or the item is missing, or when the tree has no path for the
// item's key.
std::string FMKoofrShareView::folderPath() const
{
    if (!xml || !folderItem)
        return {};
    return xml->getFolderPath(static_cast<int>(folderItem->xmlKey())).value_or("");
}

// Gives the manager's own list, not a copy, or null when the flag is off or there is no manager.
// Callers treat null like an empty list. Once sharing has stopped, the cleared flag empties the
// table whatever the manager still holds.
KoofrManager::Users* FMKoofrShareView::koofrUsers() const
{
    if (!holdsUsers)
        return nullptr;
    const auto cloud = client();
    return cloud ? cloud->getUsersForPath(folderPath()) : nullptr;
}

// The order counts. The tree comes first because folderPath() reads it, and the flag goes up
// before getUsers() because koofrUsers() gives null without it. The rights must be known before
// the controls are made: editable decides on the add row, owner on the bottom bar.
void FMKoofrShareView::build()
{
    if (auto host = delegate.lock())
        xml = &host->getXMLTree();
    if (auto pattern = sd().imageNamedCached("fm_background.png"))
        setBackgroundColor(kit::Color::pattern(*pattern));
    holdsUsers = true;
    getUsers();
    decideRights();
    auto me = self();
    // Turns a method into a button action. The panel owns the buttons and the buttons own their
    // actions, so a strong capture would form a cycle and keep the panel alive for good.
    const auto on = [weak = std::weak_ptr<FMKoofrShareView>(me)](void (FMKoofrShareView::*action)()) {
        return [weak, action](kit::Control&) {
            if (auto panel = weak.lock())
                ((*panel).*action)();
        };
    };

    if (editable) {
        addLabel = heading(text("Add new member"));
        addSubview(addLabel);
        addButton = std::make_shared<kit::Button>();
        addButton->setTitle(text("Add"), kit::kControlStateNormal);
        addButton->setTitleColor(kit::Color::black(), kit::kControlStateNormal);
        addButton->setBackgroundColor(sd().defaultSelectionColor());
        addButton->layer().setCornerRadius(5);
        addButton->titleLabel().setAdjustsFontSizeToFitWidth(true);
        addButton->addTarget(on(&FMKoofrShareView::addMemberButtonAction), kit::kControlEventTouchUpInside);
        addSubview(addButton);
        emailField = std::make_shared<kit::TextField>();
        emailField->setPlaceholder(text("Email"));
        emailField->setAutocorrectionType(kit::TextAutocorrectionType::no);
        emailField->setAutocapitalizationType(kit::TextAutocapitalizationType::none);
        emailField->setKeyboardType(kit::KeyboardType::emailAddress);
        emailField->setReturnKeyType(kit::ReturnKeyType::done);
        emailField->setBackgroundColor(kit::Color::white());
        emailField->layer().setCornerRadius(8);
        emailField->setLeftView(std::make_shared<kit::View>(kit::Rect::make(0, 0, 10, 10)));
        emailField->setLeftViewMode(kit::TextFieldViewMode::always);
        emailField->setDelegate(me);
        addSubview(emailField);
    }

    listLabel = heading(text("Members"));
    addSubview(listLabel);
    table = std::make_shared<kit::TableView>();
    table->setBackgroundColor(kit::Color::clear());
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::none);
    table->setDelegate(me);
    table->setDataSource(me);
    addSubview(table);

    // The bar and the button are made for everyone but join the view only for an owner. That lets
    // showMembersParts() and layoutSubviews() use them without a null check.
    bar = std::make_shared<kit::View>();
    bar->setBackgroundColor(kit::Color::white(1.0 / 3));
    stopButton = std::make_shared<kit::Button>();
    stopButton->setTitle(text("Remove"), kit::kControlStateNormal);
    stopButton->setBackgroundColor(kit::Color::rgb255(206, 56, 57));
    stopButton->layer().setCornerRadius(5);
    stopButton->addTarget(on(&FMKoofrShareView::removeButtonAction), kit::kControlEventTouchUpInside);
    if (owner) {
        addSubview(bar);
        addSubview(stopButton);
    }
    const auto* members = koofrUsers();
    showMembersParts(members && !members->empty());
    table->reloadData();
}

// A folder with no members yet counts as the user's own, with full rights. Otherwise the user's
// record is found by address: OWNER gives both rights, and MOUNT without OWNER gives editing but
// no stop button. A record with neither, or no matching record, leaves both flags as they were.
void FMKoofrShareView::decideRights()
{
    const auto* members = koofrUsers();
    if (!members || members->empty()) {
        editable = owner = true;
        return;
    }
    const auto cloud = client();
    const std::string me = cloud ? cloud->userEmail : std::string();
    for (const auto& member : *members) {
        if (!member || !sameAddress(member->email, me))
            continue;
        if (member->permissions.OWNER || member->permissions.MOUNT) {
            editable = true;
            owner = member->permissions.OWNER;
            return;
        }
    }
}

KoofrManager::Users* FMKoofrShareView::getUsers()
{
    loadPictures();
    return koofrUsers();
}

// Fills in missing pictures and may be called again whenever the list grows, as after an added
// member. Members that have a picture or were already asked for are skipped.
void FMKoofrShareView::loadPictures()
{
    const auto cloud = client();
    auto* members = koofrUsers();
    if (!cloud || !members)
        return;
    std::weak_ptr<FMKoofrShareView> weak = self();
    for (const auto& member : *members) {
        if (!member)
            continue;
        // The signed-in user's picture comes from the manager. The loop moves on even when there
        // is none, so no request goes out for the user's own record.
        if (!cloud->userID.empty() && member->ID == cloud->userID) {
            if (cloud->userProfilePicture)
                member->profilePicture = cloud->userProfilePicture;
            continue;
        }
        // One request per member while the panel is up: a failed one is not repeated.
        if (member->profilePicture || !picturesAsked.insert(member->ID).second)
            continue;
        // Both the panel and the record are held weakly, so a slow download keeps neither alive
        // and a late picture for a dropped member is ignored.
        std::weak_ptr<kUser> record = member;
        cloud->getProfilePictureForUser(
            *member,
            [weak, record](const std::optional<kit::Image>& image) {
                auto panel = weak.lock();
                auto user = record.lock();
                if (!panel || !user || !image)
                    return;
                user->profilePicture = image;
                panel->table->reloadData();
            },
            [](const std::optional<kit::Error>&) {});
    }
}

// The heading is faded through its alpha while the other two are hidden. It keeps its frame, and
// the table is placed below it either way.
void FMKoofrShareView::showMembersParts(bool shown)
{
    listLabel->setAlpha(shown ? 1 : 0);
    bar->setHidden(!shown);
    stopButton->setHidden(!shown);
}

// Tells both places that show the shared state: the folder's own view, when the item is an
// FMFolderView, and the host, which gets the item's key.
void FMKoofrShareView::markShared(bool shared)
{
    if (auto folder = std::dynamic_pointer_cast<FMFolderView>(folderItem))
        folder->setSharedByMe(shared);
    if (auto host = delegate.lock())
        host->folderSharedByMe(static_cast<int>(folderItem->xmlKey()), shared);
}

// Stacks the parts from the top. With the add row, its label takes 40 to 65 and the field 70 to
// 105, so the heading starts at 125 and the table at 158. Without it they start at 40 and 73.
void FMKoofrShareView::layoutSubviews()
{
    kit::View::layoutSubviews();
    const double width = bounds().width();
    const double height = bounds().height();
    const double home = sd().homeButtonBarHeight();
    const double list = std::min(width, kListWidth);
    double listTop = 40;
    if (editable) {
        if (sd().iPad()) {
            // Field, gap and button take 600 + 10 + 85 = 695, hence the shift of 50 to the left.
            // At a width of 1024 the field runs from 162 to 762 and the button from 772 to 857.
            addLabel->setFrame(kit::Rect::make((width - 600) / 2 - 50, 40, 600, 25));
            emailField->setFrame(kit::Rect::make(addLabel->frame().minX(), addLabel->frame().maxY() + 5, 600, 35));
            addButton->setFrame(kit::Rect::make(emailField->frame().maxX() + 10, emailField->frame().minY(), 85, 35));
        } else {
            addLabel->setFrame(kit::Rect::make(10, 40, width, 25));
            // At a width of 320 the field runs from 10 to 230 and the button from 235 to 310.
            emailField->setFrame(kit::Rect::make(10, addLabel->frame().maxY() + 5, width - 100, 35));
            addButton->setFrame(kit::Rect::make(width - 85, emailField->frame().minY(), 75, 35));
        }
        listTop = emailField->frame().maxY() + 20;
        // A request may be running when the layout changes, so the spinner follows the button it
        // covers.
        if (spinner)
            spinner->setCenter(addButton->center());
    }
    listLabel->setFrame(kit::Rect::make((width - list) / 2 + 10, listTop, list, 25));
    const double tableTop = listLabel->frame().maxY() + 8;
    // Room for the bar is kept free just for an owner; for others the table reaches the bottom
    // edge. The height is held at zero or more, since a low panel could make it negative.
    const double below = owner ? home + kBarHeight : 0;
    table->setFrame(kit::Rect::make((width - list) / 2, tableTop, list, std::max(0.0, height - below - tableTop)));
    bar->setFrame(kit::Rect::make(0, height - kBarHeight - home, width, home + kBarHeight));
    stopButton->setFrame(kit::Rect::make((width - 250) / 2, height - 50 - home, 250, 40));
}

void FMKoofrShareView::prepareToClose()
{
    if (emailField)
        emailField->resignFirstResponder();
}

// The leading :: picks the free function of the same name. Without it the method would call itself
// without end.
bool FMKoofrShareView::NSStringIsValidEmail(const std::string& text)
{
    return ::NSStringIsValidEmail(text);
}

bool FMKoofrShareView::textFieldShouldReturn(kit::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void FMKoofrShareView::addMemberButtonAction()
{
    if (!emailField || emailField->text().empty())
        return;
    const std::string address = emailField->text();
    if (!NSStringIsValidEmail(address)) {
        // This alert gets no delegate, so its dismissal does not reach the handler that acts on
        // the two confirmation questions.
        alert = std::make_shared<NewAlertView>("", text("Invalid email"), std::weak_ptr<kit::AlertViewDelegate>(),
            text("Ok"), std::vector<std::string> {});
        alert->show();
        return;
    }
    addMember(address);
    emailField->resignFirstResponder();
}

// Undoes what addMember() did to the button and ends the wait. It can run twice without harm, as
// the spinner is dropped at the first call and tested for at the next.
void FMKoofrShareView::stopAddActivity()
{
    addButton->setTitle(text("Add"), kit::kControlStateNormal);
    if (spinner) {
        spinner->stopAnimating();
        spinner->removeFromSuperview();
        spinner.reset();
    }
}

// While the request runs, the button's title is blanked and a spinner sits over it. Both answers
// must end in stopAddActivity(), or the button would stay blank. The typed address is cleared only
// when a user comes back, so after a failure it can be sent again.
void FMKoofrShareView::addMember(const std::string& email)
{
    const auto cloud = client();
    if (!cloud || !addButton)
        return;
    if (!spinner) {
        spinner = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::white);
        addSubview(spinner);
    }
    spinner->setCenter(addButton->center());
    spinner->startAnimating();
    addButton->setTitle(std::string(), kit::kControlStateNormal);
    std::weak_ptr<FMKoofrShareView> weak = self();
    cloud->addMemberToPath(
        folderPath(), email,
        [weak](const std::shared_ptr<kUser>& user) {
            auto panel = weak.lock();
            if (!panel)
                return;
            if (user) {
                panel->emailField->setText({});
                // The flag is down if sharing was stopped while the panel stayed open. It has to
                // go up before getUsers(), which would otherwise find no list and load no
                // pictures.
                if (!panel->holdsUsers) {
                    panel->holdsUsers = true;
                    panel->getUsers();
                } else {
                    panel->loadPictures();
                }
                panel->showMembersParts(true);
                panel->table->reloadData();
                panel->markShared(true);
            }
            panel->stopAddActivity();
            sd().tEvent("Cloud", "memberAddedToSharedFolder", "");
        },
        [weak](const std::optional<kit::Error>&) {
            if (auto panel = weak.lock())
                panel->stopAddActivity();
        });
}

// Both questions share one dismissal handler, which tells them apart by the tag. "No" is the
// cancel button and the confirming one is expected at index 1.
void FMKoofrShareView::ask(const std::string& title, const std::string& message, const std::string& confirm, int tag)
{
    alert = std::make_shared<NewAlertView>(title, message, std::weak_ptr<kit::AlertViewDelegate>(self()), text("No"),
        std::vector<std::string> { confirm });
    alert->setTag(tag);
    alert->show();
}

void FMKoofrShareView::removeButtonAction()
{
    ask(text("Stop sharing this folder?"), text("_STOP_FOLDER_SHARE_DESC_"), text("Stop sharing"), kStopSharingTag);
}

// The cell's tag is its row, set when the cell was filled. A negative tag turns into a huge
// unsigned number and fails the range check. The member itself is kept for the answer, not the
// row, so a list that changes while the question is up cannot shift the choice to someone else.
void FMKoofrShareView::removeUserForCell(CustomKoofrShareViewCell& cell)
{
    auto* members = koofrUsers();
    const auto row = static_cast<std::size_t>(cell.tag());
    if (!members || row >= members->size() || !(*members)[row])
        return;
    memberToRemove = (*members)[row];
    ask(kit::format(text("Remove %@ from this shared folder?"), memberToRemove->name), "", text("Remove"),
        kRemoveMemberTag);
}

// The remembered member is taken out before the button is looked at, so a "No" also forgets it and
// it cannot leak into a later question.
void FMKoofrShareView::alertViewDidDismissWithButtonIndex(kit::AlertView& shown, int buttonIndex)
{
    auto member = std::move(memberToRemove);
    memberToRemove.reset();
    if (buttonIndex != 1)
        return;
    if (shown.tag() == kRemoveMemberTag && member) {
        removeMember(member);
        return;
    }
    if (shown.tag() != kStopSharingTag)
        return;
    const auto cloud = client();
    if (!cloud)
        return;
    std::weak_ptr<FMKoofrShareView> weak = self();
    cloud->deleteSubmount(
        folderPath(),
        [weak] {
            auto panel = weak.lock();
            if (!panel)
                return;
            // The flag must drop before the reload, because the row count comes from koofrUsers().
            // With it down the table has no rows, and expanded = -1 leaves no row open for a list
            // shared later.
            panel->holdsUsers = false;
            panel->expanded = -1;
            panel->table->reloadData();
            panel->showMembersParts(false);
            panel->markShared(false);
            sd().tEvent("Cloud", "sharedFolderRemoved", "");
        },
        [](const std::optional<kit::Error>&) {});
}

void FMKoofrShareView::removeMember(const std::shared_ptr<kUser>& user)
{
    const auto cloud = client();
    if (!cloud)
        return;
    std::weak_ptr<FMKoofrShareView> weak = self();
    cloud->removeMemberFromPath(
        folderPath(), user,
        [weak] {
            auto panel = weak.lock();
            if (!panel)
                return;
            // Row numbers shift when a member goes, so the open row is closed; otherwise its
            // number could open a neighbour. The list is read anew here, and the heading fades
            // once nobody is left.
            panel->expanded = -1;
            panel->table->reloadData();
            const auto* members = panel->koofrUsers();
            if (!members || members->empty())
                panel->listLabel->setAlpha(0);
            sd().tEvent("Cloud", "memberRemovedFromSharedFolder", "");
        },
        [](const std::optional<kit::Error>&) {});
}

int FMKoofrShareView::tableViewNumberOfRowsInSection(kit::TableView&, int)
{
    const auto* members = koofrUsers();
    return members ? static_cast<int>(members->size()) : 0;
}

// No row has the number -1, so that value of expanded means all rows are closed.
std::optional<double> FMKoofrShareView::tableViewHeightForRowAtIndexPath(kit::TableView&, kit::IndexPath path)
{
    return path.row == expanded ? CustomKoofrShareViewCell::kOpenedHeight : CustomKoofrShareViewCell::kClosedHeight;
}

std::shared_ptr<kit::TableViewCell> FMKoofrShareView::tableViewCellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<CustomKoofrShareViewCell>(tableView.dequeueReusableCell(kCellIdentifier));
    if (!cell)
        cell = CustomKoofrShareViewCell::initWithDelegate(self(), kCellIdentifier, editable);
    // The tag ties the cell to its row. The remove, expand and permission actions all find their
    // member through it, so it must be set again each time a cell is reused.
    cell->setTag(path.row);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::none);
    cell->setBackgroundColor(kit::Color::white(1, path.row % 2 == 0 ? 0.1 : 0.2));
    auto* members = koofrUsers();
    if (!members || path.row < 0 || static_cast<std::size_t>(path.row) >= members->size() || !(*members)[path.row])
        return cell;
    const auto& member = (*members)[path.row];
    cell->name().setText(member->name);
    // A member whose name is just the address would show it twice, so the second line is left
    // empty.
    cell->email().setText(member->email == member->name ? std::string() : member->email);
    // This pointer aims at the permissions inside the member but shares ownership of the whole
    // member. The cell therefore works on the live record, not a copy, and keeps it alive.
    cell->setPermissions(std::shared_ptr<kPermissions>(member, &member->permissions));
    cell->setProfilePicture(member->profilePicture);
    return cell;
}

// A tap on the open row closes it and a tap on another moves the opening there: with row 2 open,
// row 2 gives -1, while row 4 gives 4 and closes row 2.
void FMKoofrShareView::expandCollapseCell(CustomKoofrShareViewCell& cell)
{
    if (!editable)
        return;
    expanded = cell.tag() == expanded ? -1 : cell.tag();
    // No row is inserted or deleted between the two calls. Only expanded has changed, and the
    // height method reads it.
    table->beginUpdates();
    table->endUpdates();
}

// Writes the switches into the member's record before the request, as the cell's permissions point
// into that record. A copy taken beforehand allows the way back.
void FMKoofrShareView::changePermissionsForCell(CustomKoofrShareViewCell& cell)
{
    auto* members = koofrUsers();
    const auto row = static_cast<std::size_t>(cell.tag());
    const auto cloud = client();
    if (!cloud || !members || row >= members->size() || !(*members)[row] || !cell.permissions())
        return;
    const auto member = (*members)[row];
    kPermissions& rights = *cell.permissions();
    const kPermissions before = rights;
    rights.WRITE = cell.canModify().isOn();
    rights.MOUNT = cell.canManageShare().isOn();
    std::weak_ptr<FMKoofrShareView> weak = self();
    std::weak_ptr<CustomKoofrShareViewCell> weakCell
        = std::static_pointer_cast<CustomKoofrShareViewCell>(cell.shared_from_this());
    // The row shows the record's set once the service answers: the new rights when it took them,
    // the previous ones back when it refused, so the row never shows rights the member lacks.
    const auto show = [weak, weakCell, member] {
        auto panel = weak.lock();
        auto row = weakCell.lock();
        // By the time the answer comes the cell may have been reused for another member. Comparing
        // the addresses of the permissions makes sure the row still belongs to this one.
        if (panel && row && row->permissions().get() == &member->permissions)
            row->setPermissions(row->permissions());
    };
    cloud->setPermissionsForPath(folderPath(), member, show, [member, before, show](const std::optional<kit::Error>&) {
        // Only the two rights changed above are put back; the rest of the record is left alone.
        // The restore comes before show(), which reads the record.
        member->permissions.WRITE = before.WRITE;
        member->permissions.MOUNT = before.MOUNT;
        show();
    });
    // The row is toggled right away, without waiting for the answer, so an open one closes at
    // once.
    expandCollapseCell(cell);
}

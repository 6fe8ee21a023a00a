/*
 * Checks the panel that lists a shared folder's members: who may edit or stop the share, where the
 * parts sit, how rows open and are reused, and what happens to bad addresses and missing pictures.
 * A test calls start(), then share() if the folder is to have members, then open(), because the
 * panel is built from the mounts the client holds by then. PanelHost hands the panel a small
 * catalogue and a client that has no service, so rights and rows come only from the data set here.
 * Actions are called directly on the panel and its cells.
 */
#include "app/cloud/KoofrManager.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/cloudpanels/FMKoofrShareView.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentFolders.h"
#include "app/library/FMXml.h"
#include "kit/foundation/Text.h"
#include "kit/host/TestHost.h"
#include "kit/ui/AlertView.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <span>
#include <string_view>

namespace {

// Stands in for the screen: a catalogue with "Local" (1) holding "Walls" (3), and a cloud client
// without a service whose mounts the test sets.
class PanelHost final : public FMKoofrShareViewDelegate {
public:
    // Dereferences the pointer, so start() must have filled the catalogue before a panel is
    // opened.
    FMXml& getXMLTree() override { return *catalogue; }
    std::shared_ptr<KoofrManager> getKoofrManager() override { return client; }

    std::unique_ptr<FMXml> catalogue;
    std::shared_ptr<KoofrManager> client;
};

struct Member {
    std::string email;
    bool owner = false;
    bool mount = false;
    bool write = false;
    std::string name = {};
};

// The owner lives for the whole test, while start() replaces its catalogue and client, so one test
// can run through several devices or member lists.
class MembersPanelTest : public testing::Test {
protected:
    void start(const std::string& profile = "iphone-8")
    {
        panel = nullptr;
        // Destroys the old host before the new one is made. Assigning the new one directly would
        // construct it while the old one still exists.
        host = nullptr;
        host = std::make_unique<kit::TestHost>(profile);
        // These values belong to the process and outlast a host, so they are reset for the new
        // profile, and the theme is set only after that.
        FMSDCont::resetProcessValuesForTesting();
        FMSDCont::shared().setGUITheme(3);
        root = std::make_shared<kit::View>();
        host->show(root);
        folders = std::make_unique<DocumentFolders>(home.path().string());
        // Key 3 is the link to open(), which gives the same key to the folder it shows.
        const std::string_view xml = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                     R"(<Folder key="3" title="Walls"></Folder></Folder></XML>)";
        owner->catalogue = FMXml::initWithData(
            std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()), *folders, {});
        owner->client = KoofrManager::initWithDelegate({}, CloudConfiguration {});
        // Decides which listing counts as the signed-in user's: the panel's rights come from the
        // members with this address.
        owner->client->userEmail = "ann@example.com";
        owner->client->userID = "ann@example.com";
        auto primary = std::make_shared<kMount>();
        primary->ID = "primary";
        primary->device = "device";
        // The new client begins with the primary mount alone, so no share from an earlier case is
        // left.
        owner->client->mounts = { primary };
    }
    // Shares "Local/Walls" with the members, in order.
    void share(const std::vector<Member>& members)
    {
        auto mount = std::make_shared<kMount>();
        mount->ID = "walls";
        mount->device = "export";
        // Has the client translate the path of the folder that open() shows, so that mount and
        // folder belong together. The result is dereferenced, so the translation must succeed.
        mount->path = *owner->client->translatePathFromLocal("Local/Walls");
        for (const auto& member : members) {
            auto user = std::make_shared<kUser>();
            user->ID = member.email;
            user->email = member.email;
            // Without a name the address stands in for it, which makes the two equal and gives the
            // row with a single line of text.
            user->name = member.name.empty() ? member.email : member.name;
            user->permissions.OWNER = member.owner;
            user->permissions.MOUNT = member.mount;
            user->permissions.WRITE = member.write;
            mount->users.push_back(user);
        }
        // Added last, so tests reach this share through mounts.back().
        owner->client->mounts.push_back(mount);
    }
    // The panel begins 64 points down and is 64 shorter than the screen, so it ends at the
    // screen's bottom. Layout is forced at the end because the tests ask for rows and frames
    // straight away.
    std::shared_ptr<FMKoofrShareView> open()
    {
        folder = FMFolderView::create({});
        FolderItem record;
        record.xmlKey = 3;
        record.title = "Walls";
        folder->fill(record);
        const kit::Size screen = FMSDCont::shared().screenSize();
        panel
            = FMKoofrShareView::initWithFrame(kit::Rect::make(0, 64, screen.width, screen.height - 64), folder, owner);
        root->addSubview(panel);
        host->advance(0.1);
        panel->layoutIfNeeded();
        panel->shareTableView().layoutIfNeeded();
        return panel;
    }
    // Null when the table has no cell there or the cell is of another type. open() must have run.
    std::shared_ptr<CustomKoofrShareViewCell> row(int index) const
    {
        return std::dynamic_pointer_cast<CustomKoofrShareViewCell>(
            panel->shareTableView().cellForRowAtIndexPath({ 0, index }));
    }
    // True only when the bar sits directly in the panel; a bar that exists but was never added
    // gives false.
    bool hasBar() const { return panel->bottomPannel().superview() == panel.get(); }

    // Declared first and so destroyed last: members go in reverse order, the panel first and the
    // home directory after everything else.
    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<kit::View> root;
    std::unique_ptr<DocumentFolders> folders;
    std::shared_ptr<PanelHost> owner = std::make_shared<PanelHost>();
    std::shared_ptr<FMFolderView> folder;
    std::shared_ptr<FMKoofrShareView> panel;
};

} // namespace

// Two answers steer the panel: canEdit brings the add row, the remove controls and rows that open,
// isOwner brings the stop-sharing bar. The table covers each combination that occurs, and a folder
// without members counts as the user's own.
TEST_F(MembersPanelTest, TheSignedInUsersListingDecidesWhatThePanelOffers)
{
    struct Case {
        const char* name;
        std::vector<Member> members;
        bool canEdit;
        bool isOwner;
    };
    const Member bob { "bob@example.com", false, false, true };
    // In the last row the user is listed twice, first without rights and then with the mount right
    // in other letter case. Editing must be allowed, so the panel can't stop at the first matching
    // address.
    const Case cases[] = {
        { "no members: a folder to share", {}, true, true },
        { "the owner", { { "ann@example.com", true, false }, bob }, true, true },
        { "managing the share without owning it", { { "ann@example.com", false, true }, bob }, true, false },
        { "neither right", { { "ann@example.com", false, false }, bob }, false, false },
        { "the address in other letter case", { { "Ann@Example.COM", true, false }, bob }, true, true },
        { "a listing without rights before one with them",
            { { "ann@example.com", false, false }, bob, { "ANN@example.com", false, true } }, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        if (!c.members.empty())
            share(c.members);
        open();
        EXPECT_EQ(panel->canEdit(), c.canEdit);
        EXPECT_EQ(panel->isOwner(), c.isOwner);
        EXPECT_EQ(panel->addMemberLabel() != nullptr, c.canEdit) << "the add row";
        EXPECT_EQ(panel->emailTextField() != nullptr, c.canEdit);
        // The add row pushes the label down: 40 + 25 + 5 + 35 + 20 = 125, against 40 without it.
        EXPECT_EQ(panel->membersLabel().frame().minY(), c.canEdit ? 40 + 25 + 5 + 35 + 20 : 40);
        EXPECT_EQ(hasBar(), c.isOwner) << "the stop-sharing bar";
        const bool shown = !c.members.empty();
        EXPECT_EQ(panel->membersLabel().alpha(), shown ? 1 : 0);
        // An owner has the bar even with nobody to remove; it is then only hidden.
        if (c.isOwner) {
            EXPECT_EQ(panel->bottomPannel().hidden(), !shown);
        }
        EXPECT_EQ(panel->shareTableView().numberOfRowsInSection(0), static_cast<int>(c.members.size()));
        // The checks below need Bob, who is second in every list that has members.
        if (!shown)
            continue;
        const auto bobRow = row(1);
        ASSERT_TRUE(bobRow);
        EXPECT_EQ(bobRow->deleteButton() != nullptr, c.canEdit) << "remove controls";
        // Without the right to edit, the same action must leave expandedCell at -1, its value for
        // no open row.
        bobRow->permissionsButtonAction();
        EXPECT_EQ(panel->expandedCell(), c.canEdit ? 1 : -1) << "rows that open";
    }
}

TEST_F(MembersPanelTest, PartsSitWhereTheDeviceAndTheBarPutThem)
{
    struct Case {
        const char* profile;
        bool shared;
        kit::Rect field;
        kit::Rect add;
        double tableWidth;
        double bottomGap;
    };
    // On the phone the field ends at 285 and the button spans 290 to 365, 10 short of the 375
    // width. The unshared row has the same numbers because a hidden bar still keeps its 60 points.
    const Case cases[] = {
        { "iphone-8", true, kit::Rect::make(10, 70, 275, 35), kit::Rect::make(290, 70, 75, 35), 375, 60 },
        { "iphone-8", false, kit::Rect::make(10, 70, 275, 35), kit::Rect::make(290, 70, 75, 35), 375, 60 },
        { "ipad", true, kit::Rect::make(34, 70, 600, 35), kit::Rect::make(644, 70, 85, 35), 500, 60 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        start(c.profile);
        if (c.shared)
            share({ { "ann@example.com", true, false }, { "bob@example.com" } });
        open();
        EXPECT_EQ(panel->emailTextField()->frame(), c.field);
        EXPECT_EQ(panel->addMemberButton()->frame(), c.add);
        const kit::Rect table = panel->shareTableView().frame();
        const kit::Rect bounds = panel->bounds();
        EXPECT_DOUBLE_EQ(table.width(), c.tableWidth);
        // Centred: a 500-point table on a 768-point panel starts at 134, while a 375-point one on
        // the phone starts at 0.
        EXPECT_DOUBLE_EQ(table.minX(), (bounds.width() - c.tableWidth) / 2);
        EXPECT_DOUBLE_EQ(table.minY(), 40 + 25 + 5 + 35 + 20 + 25 + 8);
        EXPECT_DOUBLE_EQ(bounds.height() - table.maxY(), c.bottomGap);
        EXPECT_EQ(
            panel->removeButton().frame(), kit::Rect::make((bounds.width() - 250) / 2, bounds.height() - 50, 250, 40));
    }
    // Without the bar the table reaches the bottom; a home indicator lifts the bar.
    start("iphone-x");
    // Ann manages this share but doesn't own it, so there is no bar and the table gets its space.
    share({ { "ann@example.com", false, true }, { "bob@example.com" } });
    open();
    EXPECT_DOUBLE_EQ(panel->shareTableView().frame().maxY(), panel->bounds().height());
    start("iphone-x");
    share({ { "ann@example.com", true, false }, { "bob@example.com" } });
    open();
    const double home = FMSDCont::shared().homeButtonBarHeight();
    // With a height of 0 the two checks below would say nothing about the lift.
    EXPECT_GT(home, 0);
    EXPECT_EQ(panel->bottomPannel().frame(),
        kit::Rect::make(0, panel->bounds().height() - 60 - home, panel->bounds().width(), 60 + home));
    EXPECT_DOUBLE_EQ(panel->shareTableView().frame().maxY(), panel->bounds().height() - 60 - home);
}

// Three kinds of member in one list: the owner, one who may write, and one who may manage the
// share but not write.
TEST_F(MembersPanelTest, RowsShowTheMemberAndOpenOneAtATime)
{
    start();
    share({ { "ann@example.com", true, false, true, "Ann" }, { "bob@example.com", false, false, true, "Bob" },
        { "cy@example.com", false, true, false } });
    open();
    const auto annRow = row(0);
    const auto bobRow = row(1);
    const auto cyRow = row(2);
    ASSERT_TRUE(annRow && bobRow && cyRow);
    EXPECT_EQ(bobRow->email().text(), "bob@example.com");
    EXPECT_EQ(cyRow->email().text(), "") << "one line when name and address are equal";
    // The owner's row: "owner", disabled, no remove control.
    EXPECT_EQ(annRow->permissionsButton().currentTitle(), "owner");
    EXPECT_FALSE(annRow->permissionsButton().enabled());
    EXPECT_TRUE(annRow->deleteButton()->hidden());
    EXPECT_TRUE(annRow->permissionsButton().titleLabel().textRuns().empty());
    // The others' roles, underlined as the panel may edit them.
    EXPECT_EQ(bobRow->permissionsButton().currentTitle(), "write");
    // The title follows the write right alone; Cy's right to manage shows only in the switch.
    EXPECT_EQ(cyRow->permissionsButton().currentTitle(), "read");
    for (const auto& editable : { bobRow, cyRow }) {
        const auto& runs = editable->permissionsButton().titleLabel().textRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(runs.front().underline);
        EXPECT_FALSE(editable->deleteButton()->hidden());
    }
    EXPECT_TRUE(cyRow->canManageShare().isOn());
    EXPECT_FALSE(cyRow->canModify().isOn());

    // Opening a second row closes the first: 60 and 250.
    auto& table = panel->shareTableView();
    bobRow->permissionsButtonAction();
    EXPECT_EQ(panel->expandedCell(), 1);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({ 0, 1 }).height(), 250);
    cyRow->permissionsButtonAction();
    EXPECT_EQ(panel->expandedCell(), 2);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({ 0, 1 }).height(), 60);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({ 0, 2 }).height(), 250);
    // Shows that cyRow is still the cell on screen after the height changed, so the steps below
    // act on the visible row.
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 2 }), cyRow) << "the row keeps its cell";
    // Pressed again on the open row, the same action closes it.
    cyRow->permissionsButtonAction();
    EXPECT_EQ(panel->expandedCell(), -1);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({ 0, 2 }).height(), 60);

    // "Save" is off in a new row until the first switch change, and stays on after it.
    EXPECT_FALSE(cyRow->saveChangesButton().enabled());
    cyRow->canModify().setOn(true);
    // The switch's action is sent by hand, as a user's tap would do it, because setting the value
    // in code doesn't stand for a change by the user.
    cyRow->canModify().sendActionsForControlEvents(kit::kControlEventValueChanged);
    EXPECT_TRUE(cyRow->saveChangesButton().enabled());
    // Back at the member's stored value, yet "Save" stays on: it records that a switch was touched
    // and doesn't compare values.
    cyRow->canModify().setOn(false);
    cyRow->canModify().sendActionsForControlEvents(kit::kControlEventValueChanged);
    EXPECT_TRUE(cyRow->saveChangesButton().enabled());

    if (auto png = host->screenshot())
        test::keepArtefact(*png, "members-panel-rows-phone.png");
}

TEST_F(MembersPanelTest, AReusedRowKeepsNothingOfItsPreviousMember)
{
    start();
    share({ { "ann@example.com", true, false, true, "Ann" }, { "bob@example.com", false, false, true, "Bob" } });
    open();
    auto& table = panel->shareTableView();
    auto annRow = row(0);
    auto bobRow = row(1);
    ASSERT_TRUE(annRow && bobRow);
    // Turns "Save" on in Bob's row, the state that must not travel with the cell to its next
    // member.
    bobRow->canModify().sendActionsForControlEvents(kit::kControlEventValueChanged);
    // The rows swap members: each reused cell shows only its new member.
    auto& users = owner->client->mounts.back()->users;
    // users is a reference into the client's mount, so the swap changes the list that the panel
    // reads on reload.
    std::swap(users[0], users[1]);
    table.reloadData();
    for (int index : { 0, 1 }) {
        SCOPED_TRACE(index);
        const auto reused = row(index);
        // Either old cell may come back for either row; what matters is that no new one is made,
        // or the test would not cover reuse.
        ASSERT_TRUE(reused == annRow || reused == bobRow) << "a set-aside cell came back";
        const auto& member = *users[static_cast<std::size_t>(index)];
        EXPECT_EQ(reused->name().text(), member.name);
        EXPECT_EQ(reused->email().text(), member.email);
        EXPECT_EQ(reused->canModify().isOn(), member.permissions.WRITE);
        EXPECT_EQ(reused->deleteButton()->hidden(), member.permissions.OWNER);
        EXPECT_FALSE(reused->saveChangesButton().enabled());
    }
}

TEST_F(MembersPanelTest, AnAddressThatIsNoAddressIsRefusedWithoutARequest)
{
    start();
    open();
    panel->emailTextField()->setText("not an address");
    panel->addMemberButtonAction();
    ASSERT_TRUE(panel->shownAlert());
    EXPECT_EQ(panel->shownAlert()->message(), "Invalid email");
    EXPECT_EQ(panel->shownAlert()->buttonTitleAtIndex(0), "OK");
    // The title and the missing spinner stand for "no request", since both would change if adding
    // had begun.
    EXPECT_EQ(panel->addMemberButton()->currentTitle(), "Add") << "no request started";
    EXPECT_EQ(panel->addActivityIndicator(), nullptr);
    panel->shownAlert()->dismissWithClickedButtonIndex(0, false);
    // An empty field does nothing at all.
    panel->emailTextField()->setText("");
    // Taken before the action and compared by identity, so even a new alert with the same text
    // would fail the check.
    const auto notice = panel->shownAlert();
    panel->addMemberButtonAction();
    EXPECT_EQ(panel->shownAlert(), notice);
}

TEST_F(MembersPanelTest, PicturesComeFromTheClientForTheUserAndAFailedOneKeepsTheEmptyProfile)
{
    start();
    // 4 by 4 pixels of 4 bytes are 64 bytes; all at 255 they make an opaque white picture.
    owner->client->userProfilePicture = kit::Image::fromPixels(4, 4, std::vector<std::uint8_t>(64, 255));
    share({ { "ann@example.com", true, false, true, "Ann" }, { "bob@example.com", false, false, true, "Bob" } });
    open();
    const auto& users = owner->client->mounts.back()->users;
    // Ann is the signed-in user, so her member entry must share the very image the client already
    // holds, with no request.
    EXPECT_EQ(users[0]->profilePicture, owner->client->userProfilePicture);
    // Without a service Bob's picture fails at once: the row keeps the empty profile.
    EXPECT_FALSE(users[1]->profilePicture);
    EXPECT_EQ(row(1)->profilePictureView().image(), FMSDCont::shared().imageNamedCached("fm_emptyProfile.png"));
    EXPECT_EQ(row(0)->profilePictureView().image(), owner->client->userProfilePicture);
}

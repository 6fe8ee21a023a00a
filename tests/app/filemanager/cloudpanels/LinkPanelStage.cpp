/*
 * Builds the setting for the link panel tests: a host for a device profile, items and links to
 * open the panel with, and an owner that records the composers it is asked to show or dismiss.
 * SetUp() leaves a ready host, on which open() shows a panel; useDevice() swaps the host and drops
 * the panel, so open() has to follow it. The process-wide values are reset with every new host and
 * again in TearDown(), so that a theme or screen type does not leak into the next test.
 */
#include "tests/app/filemanager/cloudpanels/LinkPanelStage.h"

#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"

namespace test::cloud {

void LinkPanelOwner::presentViewController(std::shared_ptr<kit::ViewController> composer, bool)
{
    presented.push_back(std::move(composer));
}

void LinkPanelOwner::dismissViewController(const std::shared_ptr<kit::ViewController>&, bool)
{
    ++dismissed;
}

void LinkPanelTest::SetUp()
{
    put("/Quillon/Plan.qlf", "plan");
    put("/Quillon/Walls");
    useDevice("iphone-x");
    kit::MailComposer::setCanSendMail(true);
    kit::MessageComposer::setCanSendText(true);
}

void LinkPanelTest::TearDown()
{
    // These switches are static and a test may have turned them off, so they are restored for
    // whatever runs next.
    kit::MailComposer::setCanSendMail(true);
    kit::MessageComposer::setCanSendText(true);
    panel.reset();
    host.reset();
    FMSDCont::resetProcessValuesForTesting();
}

void LinkPanelTest::useDevice(const std::string& profile, int theme)
{
    // The panel goes before the host that shows it, in the same order as in TearDown().
    panel.reset();
    host.reset();
    host = std::make_unique<kit::TestHost>(profile);
    // The reset must come before the theme is set, or it could undo it.
    FMSDCont::resetProcessValuesForTesting();
    FMSDCont::shared().setGUITheme(theme);
    // Done last, so that anything recorded while the host and theme were set up does not count as
    // an event of the test.
    kit::analytics().clearRecordedHits();
}

// Until this is called the owner hands the panel a null client.
void LinkPanelTest::signInClient()
{
    owner->client = newClient();
    signIn(*owner->client);
}

std::shared_ptr<FMFileView> LinkPanelTest::document(const std::string& title, const std::string& filePath)
{
    auto file = FMFileView::create({});
    FileItem record;
    record.xmlKey = 7;
    record.title = title;
    record.filePath = filePath;
    file->fill(record);
    return file;
}

std::shared_ptr<FMFolderView> LinkPanelTest::folder(const std::string& title)
{
    auto tile = FMFolderView::create({});
    tile->setIsSubfolder(true);
    FolderItem record;
    record.xmlKey = 9;
    record.title = title;
    tile->fill(record);
    return tile;
}

std::shared_ptr<kLink> LinkPanelTest::link(bool receive, const std::string& shortUrl, bool password)
{
    auto made = std::make_shared<kLink>();
    made->isUploadLink = receive;
    made->shortUrl = shortUrl;
    made->hasPassword = password;
    made->password = password ? "Xk3vQ9" : "";
    // The address doubles as the ID, so links with different addresses have different IDs, and two
    // with the same address share one.
    made->ID = shortUrl;
    return made;
}

FMKoofrLinkView& LinkPanelTest::open(
    const std::shared_ptr<ZEBItemView>& item, KoofrManager::Links links, const std::string& path)
{
    panel = FMKoofrLinkView::create(kit::Device::screenBounds(), item, std::move(links), path, owner);
    host->show(panel);
    // Work the panel posted while opening is run here, so callers can check its state at once. The
    // returned reference holds until the next open() or useDevice().
    host->runPostedWork();
    return *panel;
}

std::vector<std::string> LinkPanelTest::linkEvents()
{
    std::vector<std::string> labels;
    // Keeps the order of sending and skips hits of other categories or actions, so tests can
    // compare whole lists.
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "Cloud" && hit.action == "link")
            labels.push_back(hit.label);
    return labels;
}

std::vector<std::string> LinkPanelTest::standinLinks() const
{
    const std::string token = tokenOf("ann@example.com");
    // Stays empty if no mount has the type "device"; if several have it, the last one is used.
    std::string device;
    const auto mounts = standin.call("GET", "/api/v2/mounts", token).json();
    for (const auto& mount : mounts["mounts"])
        if (mount["type"] == "device")
            device = mount["id"];
    std::vector<std::string> found;
    // Each word serves as the end of the request path, as the key of the list in the answer and as
    // the prefix of the result. Download links therefore come before receivers.
    for (const char* kind : { "links", "receivers" }) {
        const auto listed = standin.call("GET", "/api/v2/mounts/" + device + "/" + kind, token).json();
        for (const auto& entry : listed[kind])
            found.push_back(std::string(kind) + " " + entry["path"].get<std::string>());
    }
    return found;
}

} // namespace test::cloud

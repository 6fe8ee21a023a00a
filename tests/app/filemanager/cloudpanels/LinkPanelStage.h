#pragma once

#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/cloudpanels/FMKoofrLinkView.h"
#include "kit/host/TestHost.h"
#include "tests/app/cloud/KoofrTestClient.h"

#include <memory>
#include <string>
#include <vector>

namespace test::cloud {

// The panel's owner: the client it hands over and the composers it was asked to show and dismiss.
class LinkPanelOwner final : public FMKoofrLinkViewDelegate {
public:
    std::shared_ptr<KoofrManager> getKoofrManager() override { return client; }
    void presentViewController(std::shared_ptr<kit::ViewController> composer, bool animated) override;
    void dismissViewController(const std::shared_ptr<kit::ViewController>& composer, bool animated) override;

    std::shared_ptr<KoofrManager> client;
    std::vector<std::shared_ptr<kit::ViewController>> presented;
    int dismissed = 0;
};

// The link panel on a device profile under the test host, in a fresh home beside a stand-in cloud
// service whose account "ann@example.com" holds "/Quillon/Plan.qlf" and "/Quillon/Walls"; the
// client is signed in on demand. Analytics start empty.
class LinkPanelTest : public KoofrClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new test host on the profile in the GUI theme, as the application starts there.
    void useDevice(const std::string& profile, int theme = 3);
    void signInClient();
    std::shared_ptr<FMFileView> document(const std::string& title = "Plan", const std::string& filePath = "Plan.qlf");
    std::shared_ptr<FMFolderView> folder(const std::string& title = "Walls");
    static std::shared_ptr<kLink> link(bool receive, const std::string& shortUrl, bool password = false);
    // Shows the panel over the whole screen for the item.
    FMKoofrLinkView& open(const std::shared_ptr<ZEBItemView>& item, KoofrManager::Links links = {},
        const std::string& path = "Local/Plan.qlf");
    // The labels of the "Cloud"/"link" events sent so far.
    static std::vector<std::string> linkEvents();
    // The links the stand-in holds for the account, as "kind path".
    std::vector<std::string> standinLinks() const;

    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<LinkPanelOwner> owner = std::make_shared<LinkPanelOwner>();
    std::shared_ptr<FMKoofrLinkView> panel;
};

} // namespace test::cloud

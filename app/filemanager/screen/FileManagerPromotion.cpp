/*
 * Runs the promotion panel and its tool-bar button. A query collects its data on the calling
 * thread, goes out on the global queue, and its outcome reaches BrivolaState, which turns the
 * service's mode into a button state. A tap, or mode 3 after half a second, opens the panel;
 * closing it sets the mode back, goes through BrivolaState again and sends a new query. Until
 * buildOnViewLoad has made the service, queries, taps and layout do nothing.
 */
#include "app/filemanager/screen/FileManagerPromotion.h"

#include "app/filemanager/onboarding/BrivolaSDCont.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/sharing/BrivolaEvents.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/PushMessaging.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"

namespace {

using fm_services::sd;

// The sharing controller's events go out through the promotion service.
class PromotionEvents final : public BrivolaEvents {
public:
    void brivolaEvent(std::string_view category, std::string_view action, std::string_view label) override
    {
        Brivola::brivolaEvent(std::string(category), std::string(action), std::string(label));
    }
};

// Primary part of the first preferred language, in lower case: "pt-BR" gives "pt", and "de"
// without a separator is taken whole. An empty list gives "en".
std::string languageCode()
{
    const auto languages = kit::preferredLanguages();
    if (languages.empty() || languages.front().empty())
        return "en";
    const std::string& first = languages.front();
    return kit::lowercased(first.substr(0, first.find_first_of("-_")), "en");
}

int catalogueFileCount(FileManagerViewController& screen)
{
    // Key 0 is the top of the catalogue; if it isn't there, the count is 0.
    const CatalogueElement* root = screen.getXMLTree().getFolderByKey(0);
    return root ? static_cast<int>(CatalogueTree::getFileCountInFolder(*root, true)) : 0;
}

} // namespace

// Objects have to be made here or otherwise be held by a shared pointer, because buildOnViewLoad
// calls shared_from_this().
std::shared_ptr<FileManagerPromotion> FileManagerPromotion::create(FileManagerViewController& screen)
{
    auto side = std::make_shared<FileManagerPromotion>(screen);
    setBrivolaEvents(std::make_shared<PromotionEvents>());
    return side;
}

FileManagerPromotion::FileManagerPromotion(FileManagerViewController& owner)
    : screen(owner)
{
}

FileManagerPromotion::~FileManagerPromotion()
{
    pendingOpen.cancel();
}

void FileManagerPromotion::sendSearchAdsAttributionData()
{
    Brivola::brivolaAttribution();
}

void FileManagerPromotion::buildOnViewLoad()
{
    brivola = Brivola::create(std::weak_ptr<BrivolaDelegate>(shared_from_this()));
    screen.toolbar().setBrivolaButtonState(0, -1);
    brivolaRequestSentOnLoad = true;
    brivolaSendRequest();
}

void FileManagerPromotion::activationPass()
{
    if (brivolaRequestSentOnLoad) {
        brivolaRequestSentOnLoad = false;
        return;
    }
    brivolaSendRequest();
}

std::string FileManagerPromotion::customAppString() const
{
    // With no stored address, 12 files and no login the text is
    // "email=,fileLimit=0,tools=1,view=1,Pro=1,numFiles=12,orvaneCloud=0".
    auto defaults = kit::UserDefaults::standard();
    // No file limit, every tool and view, the full product.
    return kit::format("email=%@,fileLimit=%@,tools=%@,view=%@,Pro=%@,numFiles=%d,orvaneCloud=%@",
        defaults->stringForKey("userEmail").value_or(""), "0", "1", "1", "1", catalogueFileCount(screen),
        defaults->boolForKey("loginToKoofr") ? "1" : "0");
}

void FileManagerPromotion::brivolaSendRequest()
{
    if (!brivola)
        return;
    brivola->setBVCustomAppString(customAppString());
    auto& analytics = kit::analytics();
    analytics.setUserProperty("deviceLanguageCode", languageCode());
    analytics.setUserProperty("numFiles", kit::format("%d", catalogueFileCount(screen)));
    // The block holds its own reference, so the service outlives the request. The lambda is
    // mutable so that this reference can be moved out, not copied; a copy left here could be the
    // last one, released on the worker thread.
    kit::globalQueue().dispatch([service = brivola]() mutable {
        static_cast<void>(service->sendBrivolaRequest());
        // A view is let go on the main thread only.
        kit::dispatchMain([last = std::move(service)] {});
    });
}

void FileManagerPromotion::BrivolaState(Brivola& service)
{
    // While the panel is on the screen its page stays as it is.
    if (!service.isOpen() && !service.superview()) {
        auto& bar = screen.toolbar();
        // A mode below 1 gives button state 0, 1 gives 1, both 2 and 3 give 2, and 4 gives 4; a
        // higher mode leaves the button as it was.
        const int mode = service.BVbuttonMode();
        const int type = service.BVpannelType();
        if (mode < 1) {
            bar.setBrivolaButtonState(0, type);
        } else if (mode == 1) {
            bar.setBrivolaButtonState(1, type);
        } else if (mode == 2 || mode == 3) {
            bar.setBrivolaButtonState(2, type);
            if (brivola::leadingInteger(kit::Device::systemVersion()) > 7)
                kit::pushMessaging().registerForUserNotifications(kit::kUserNotificationTypeBadge
                    | kit::kUserNotificationTypeSound | kit::kUserNotificationTypeAlert);
            if (mode == 3) {
                std::weak_ptr<FileManagerPromotion> weakSelf = shared_from_this();
                // Two mode 3 replies within half a second open the panel once.
                pendingOpen.cancel();
                pendingOpen = kit::dispatchAfter(0.5, [weakSelf] {
                    if (auto side = weakSelf.lock())
                        side->onToolbarBrivola();
                });
            }
        } else if (mode == 4) {
            bar.setBrivolaButtonState(4, type);
        }
    }
    // Outside the condition, so the badge is cleared even while the panel shows.
    kit::Application::shared().setApplicationIconBadgeNumber(0);
}

void FileManagerPromotion::onToolbarBrivola()
{
    if (!brivola || brivola->superview())
        return;
    sd().tEvent("fileManager", "brivolaOpened", "");
    BrivolaSDCont::setLastOrientation(sd().orientation());
    screen.toolbar().setBrivolaButtonState(1, -1);
    // Without a page there is nothing to show: no invisible view is left to take the next tap.
    if (brivola->BVbuttonURL().empty())
        return;
    brivola->setFrame(sd().screenRect());
    screen.addSubview(brivola);
    BrivolaSDCont::setGUITheme(sd().guiTheme());
    brivola->show();
}

void FileManagerPromotion::BrivolaClosed(Brivola& service)
{
    auto keepAlive = shared_from_this();
    // The mode is reset and the view removed before BrivolaState runs: with the view still in
    // place it would skip the button, and with mode 3 kept it would open the panel again.
    service.setBVbuttonMode(1);
    service.removeFromSuperview();
    BrivolaState(service);
    brivolaSendRequest();
}

void FileManagerPromotion::resetButtonForEditor()
{
    // Cleared first, so a glow remembered from an earlier document doesn't light the button when
    // it isn't glowing now.
    brivolaButtonWasGlowing = false;
    auto& bar = screen.toolbar();
    if (bar.getBrivolaButtonState() == 2) {
        brivolaButtonWasGlowing = true;
        bar.setBrivolaButtonState(1, -1);
    }
}

void FileManagerPromotion::viewDidAppear()
{
    if (brivolaButtonWasGlowing && !screen.openedItem())
        screen.toolbar().setBrivolaButtonState(2, -1);
}

void FileManagerPromotion::layout()
{
    if (brivola)
        brivola->setFrame(sd().screenRect());
}

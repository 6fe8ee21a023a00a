#pragma once

#include "app/filemanager/onboarding/BrivolaDelegate.h"
#include "app/filemanager/onboarding/BrivolaServices.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"
#include "kit/web/WebView.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The cross-promotion service: the client of the promotion server and the panel that shows its
// page, in one full-screen view owned by the file manager screen for the life of the process.
//
// A query (`sendBrivolaRequest`) may run on any thread and blocks it for the exchange; the reply's
// values replace the fields on the main thread just before that query's `BrivolaState:`, so two
// queries never mix. The reply is untrusted: a button URL that is neither https nor a video
// address with a well-formed id counts as none. Events, goals and the attribution upload are
// fire-and-forget; their once-rules live in the per-user defaults. Nothing of a query, the e-mail
// or a signature reaches the log.
//
// The panel (BrivolaPanel.cpp) opens for the current button URL: a video page for a
// "youtubevideo://" address, else a small book whose cover turns open once the https page loaded.
// Page links are commands: "close", "dialog", and addresses that open outside the application,
// only when tapped and only for http, https and mailto.
// Thread: main, except `sendBrivolaRequest`, `appendParamsToURL`, `getAppParams` and the class
// operations (any).
class Brivola final : public kit::View, public kit::WebViewDelegate {
public:
    static std::shared_ptr<Brivola> create(std::weak_ptr<BrivolaDelegate> delegate);
    explicit Brivola(std::weak_ptr<BrivolaDelegate> delegate);
    ~Brivola() override;

    // Protocol.
    bool sendBrivolaRequest();
    std::string appendParamsToURL(const std::string& url) const;
    void setBVCustomAppString(std::string text);
    std::string BVCustomAppString() const;
    int BVbuttonMode() const { return buttonMode; }
    void setBVbuttonMode(int mode) { buttonMode = mode; }
    int BVpannelType() const { return pannelType; }
    void setBVpannelType(int type) { pannelType = type; }
    const std::string& BVbuttonURL() const { return buttonURL; }
    void setBVbuttonURL(std::string url) { buttonURL = std::move(url); }
    const std::map<std::string, std::string>& BVCustomParams() const { return customParams; }
    bool isOpen() const { return open; }
    bool isVideoTutorial() const { return videoTutorial; }

    static std::string getMD5FromString(const std::string& text);
    static std::string getAdvertisingIdentifier();
    static std::string getIdentifierForVendor();
    static std::string getSystemVersion();
    static std::string getAppParams(const std::string& customString);
    static void brivolaEvent(const std::string& category, const std::string& action, const std::string& label);
    static void brivolaGoal(const std::string& category, const std::string& action, const std::string& label);
    static void brivolaAttribution();
    // The attribution client; the default offers nothing.
    static void setAttributionClient(std::shared_ptr<SearchAdsAttribution> client);

    // Panel.
    void show();
    void close();
    void openPage();
    void animateProgressIndicator();
    void gotoURL(const std::string& url, const std::string& params, const std::string& method);
    void cancelButtonAction() { close(); }
    void playbackDidEnd() { close(); }
    void playerWillExitFullscreen() { close(); }
    void layoutSubviews() override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    bool webViewShouldStartLoadWithRequest(kit::WebView&, const std::string& url, kit::WebViewNavigationType) override;
    void webViewDidFinishLoad(kit::WebView&) override;
    void webViewDidFailLoadWithError(kit::WebView&, const kit::Error&) override { }

    // The panel's parts while shown, for the owner's layout and for tests.
    kit::View* pannelView() const { return pannel.get(); }
    kit::View* shadeView() const { return shade.get(); }
    kit::ImageView* frontPageView() const { return frontPage.get(); }
    kit::ImageView* nailView() const { return nail.get(); }
    kit::ImageView* progressIndicatorView() const { return progressIndicator.get(); }
    kit::WebView* webViewShown() const { return webView.get(); }
    kit::Button* closeButtonView() const { return closeButton.get(); }

private:
    void applyReply(const brivola::Reply& reply);
    void showVideo(const std::string& videoId);
    void showBook();
    void releasePanel();
    void finishClosing();
    std::shared_ptr<Brivola> self();
    std::shared_ptr<kit::ImageView> imageView(kit::Rect frame, const char* name) const;

    std::weak_ptr<BrivolaDelegate> delegate;
    std::shared_ptr<kit::View> shade;
    std::shared_ptr<kit::View> pannel;
    std::shared_ptr<kit::ImageView> backPage;
    std::shared_ptr<kit::ImageView> frontPage;
    std::shared_ptr<kit::ImageView> nail;
    std::shared_ptr<kit::WebView> webView;
    std::shared_ptr<kit::ImageView> progressIndicator;
    std::shared_ptr<kit::View> progressWindow;
    std::shared_ptr<kit::Button> closeButton;
    bool open = false;
    int buttonMode = -1;
    int pannelType = 0;
    std::string buttonURL;
    mutable std::mutex customMutex; // guards customAppString, read by query threads
    std::string customAppString;
    bool videoTutorial = false;
    std::map<std::string, std::string> customParams;
    // A closing in progress; the panel's views go when it ends.
    bool closing = false;
    kit::DispatchToken pendingOpen;
    kit::DispatchToken pendingSweep;
    std::vector<kit::NotificationCenter::ObserverId> videoObservers;
    // The query under way is given up when the application ends: its reply could no longer be
    // shown, and a worker waiting out the query's deadline would hold up the process's exit.
    void abandonQueries();
    kit::NotificationCenter::ObserverId endObserver = 0;
    std::mutex queryMutex; // guards the two below
    std::vector<std::weak_ptr<kit::Completion>> runningQueries;
    bool applicationEnded = false;
};

#pragma once

#include "kit/foundation/Error.h"
#include "kit/ui/ScrollView.h"

#include <memory>
#include <string>

namespace kit {

class WebView;

enum class WebViewNavigationType {
    linkClicked = 0,
    formSubmitted = 1,
    backForward = 2,
    reload = 3,
    formResubmitted = 4,
    other = 5
};

// A web view's questions and reports; each default gives the platform's answer.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Every navigation before it starts, a tapped link included; false keeps the page as it is.
    virtual bool webViewShouldStartLoadWithRequest(WebView&, const std::string& /*url*/, WebViewNavigationType)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    // Error domain "kit.web": 1 the page cannot be read, 2 the address cannot be loaded here.
    virtual void webViewDidFailLoadWithError(WebView&, const Error&) { }
};

// Shows a local HTML page (with its images and style sheets) or a local PDF, in a scroll view.
// Loading runs after the call returns, on the main run loop: start, then finish or failure go to
// the delegate. A tapped link asks the delegate first and then loads like any request. Remote
// addresses would go through the kit's HTTP client; this system has none, so they fail through
// the delegate. With `scalesPageToFit`, a page wider than the view is shown scaled down to fit.
// Thread: main.
class WebView : public View {
public:
    static constexpr const char* kErrorDomain = "kit.web";
    enum ErrorCode { kErrorUnreadable = 1, kErrorUnsupportedAddress = 2 };

    explicit WebView(Rect frame = {});
    ~WebView() override;

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { webDelegate = std::move(delegate); }
    ScrollView& scrollView() { return *scroller; }
    bool scalesPageToFit() const { return scalesToFit; }
    void setScalesPageToFit(bool scales);

    // A "file://" address or a plain path; ".pdf" files show as PDF, others as HTML.
    void loadRequest(const std::string& url);
    // `baseURL` ("file://folder/") is where relative images and style sheets are found.
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void stopLoading();
    bool isLoading() const { return loading; }
    const std::string& currentURL() const { return address; }
    // The HTML page's title, empty for PDF.
    std::string title() const;
    // The laid-out page size in points (before scaling to fit).
    Size pageSize() const;

    void layoutSubviews() override;

private:
    class Page;

    void start(const std::string& url, WebViewNavigationType type);
    void loadAddress(const std::string& url);
    void finished(const std::string& url);
    void fail(ErrorCode code, const std::string& message);
    void linkTapped(const std::string& url);
    void placePage();

    std::shared_ptr<ScrollView> scroller;
    std::shared_ptr<Page> page;
    std::weak_ptr<WebViewDelegate> webDelegate;
    std::string address;
    bool scalesToFit = false;
    bool loading = false;
    unsigned long long loadNumber = 0; // drops a load that a later one overtook
};

} // namespace kit

#pragma once

#include "kit/foundation/Error.h"
#include "kit/net/TlsTrust.h"
#include "kit/ui/ScrollView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::net {
class HttpClient;
}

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

// Shows an HTML page (with its images and style sheets) or a local PDF, in a scroll view. Local
// pages come from files; "http" and "https" pages come through the kit's HTTP client, their
// images and style sheets fetched after the page (over https alone for an https page), never from
// local files. Loading runs after the call returns, on the main run loop: start, then finish or
// failure go to the delegate; a page that cannot be fetched or answers with an error status is a
// failure, a missing image or style sheet is not. A tapped link asks the delegate first and then
// loads like any request; `stopLoading` cancels the exchanges under way. With `scalesPageToFit`,
// a page wider than the view is shown scaled down to fit.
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
    // The authorities believed for https pages; the system's alone unless set before loading.
    void setTlsTrust(net::TlsTrust trust) { tlsTrust = std::move(trust); }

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
    void loadRemote(const std::string& url, unsigned long long load);
    // Lays the fetched page out; fetches what it still lacks and lays it out again, a few rounds.
    void layoutRemote(const std::string& url, unsigned long long load, int round);
    // GETs `url` for load `load`; `done` gets the body of a 2xx reply, none otherwise. Not called
    // when a later load overtook this one or the exchange was cancelled.
    void fetch(const std::string& url, unsigned long long load, std::function<void(std::optional<std::string>)> done);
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
    net::TlsTrust tlsTrust;
    std::unique_ptr<net::HttpClient> http; // made for the first remote page
    std::vector<std::uint64_t> exchanges; // of the load under way
    std::string remoteHtml; // the remote page's text while its resources arrive
};

} // namespace kit

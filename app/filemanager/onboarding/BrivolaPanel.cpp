// The cross-promotion panel: the book with its turning cover, the video page, the page commands
// and closing.
#include "app/filemanager/onboarding/Brivola.h"

#include "app/filemanager/onboarding/BrivolaSDCont.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr double kBookWidth = 320;
constexpr double kBookHeight = 480;
// 100 degrees in radians.
constexpr double kCoverAngle = 1.7453292519943295;
constexpr const char* kCoverTurn = "coverTurn";
// The strip is 123 wide and its window 167: it starts wholly left of the window, at x -123, and
// ends wholly right of it, at x 167, so a sweep enters and leaves unseen.
const kit::Rect kStripStart = kit::Rect::make(-123, 0, 123, 7);
const kit::Rect kStripEnd = kit::Rect::make(167, 0, 123, 7);
const kit::Rect kNail = kit::Rect::make(20, 441, 21, 21);
constexpr const char* kVideoEmbedHost = "https://www.youtube.com/embed/";
constexpr const char* kPlaybackEnded = "MPAVControllerItemPlaybackDidEndNotification";
constexpr const char* kLeftFullscreen = "UIMoviePlayerControllerWillExitFullscreenNotification";

// Works character by character on the source, so the ampersand of an inserted entity is not
// escaped again; both quote marks are covered, since the result goes into an attribute.
std::string htmlEscaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty one matches everywhere and the loop would not end.
std::string replacedAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string schemeOf(const std::string& url)
{
    // Text without a colon has an empty scheme; "HTTPS:" gives "https", so callers compare with
    // lower case only.
    const auto colon = url.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

// Only a link the user tapped leaves the application, and only for the web or mail.
void openOutside(const std::string& url, kit::WebViewNavigationType navigation)
{
    const std::string scheme = schemeOf(url);
    if (navigation != kit::WebViewNavigationType::linkClicked
        || (scheme != "http" && scheme != "https" && scheme != "mailto"))
        return;
    auto& application = kit::Application::shared();
    if (application.canOpenURL(url))
        application.openURL(url);
}

kit::Rect centredBook(kit::Rect bounds)
{
    return kit::Rect::make(
        (bounds.width() - kBookWidth) / 2, (bounds.height() - kBookHeight) / 2, kBookWidth, kBookHeight);
}

} // namespace

std::shared_ptr<kit::ImageView> Brivola::imageView(kit::Rect frame, const char* name) const
{
    auto view = std::make_shared<kit::ImageView>(frame);
    view->setImage(BrivolaSDCont::imageNamed(name));
    return view;
}

void Brivola::show()
{
    // With no button URL the call does nothing, and a panel already up stays as it is.
    if (buttonURL.empty())
        return;
    releasePanel();
    closing = false;
    if (brivola::isVideoAddress(buttonURL)) {
        // The reply was checked when it came; an id that fails here shows nothing.
        const std::string id = brivola::videoIdOf(buttonURL);
        if (!id.empty())
            showVideo(id);
        return;
    }
    showBook();
}

void Brivola::showVideo(const std::string& videoId)
{
    // There is no cover to turn here, so the panel counts as open from the start.
    open = true;
    videoTutorial = true;
    setBackgroundColor(kit::Color::black());
    const kit::Rect whole = bounds();
    pannel = std::make_shared<kit::View>(whole);
    webView = std::make_shared<kit::WebView>(whole);
    webView->setBackgroundColor(kit::Color::black());
    // Stays invisible until webViewDidFinishLoad sets it to 1.
    webView->setAlpha(0);
    webView->setDelegate(std::static_pointer_cast<kit::WebViewDelegate>(self()));
    const std::string page = kit::format("<html><head><style>body{background-color:transparent;color:black;}</style>"
                                         "</head><body style=\"margin:0\"><iframe class=\"youtube-player\" "
                                         "type=\"text/html\" width=\"%f\" height=\"%f\" src=\"%@\" allowfullscreen "
                                         "frameborder=\"0\"></iframe></body></html>",
        whole.width(), whole.height(),
        htmlEscaped(std::string(kVideoEmbedHost) + videoId + "?autoplay=1&playsinline=1&showinfo=0"));
    webView->loadHTMLString(page, "");
    pannel->addSubview(webView);
    addSubview(pannel);
    closeButton = std::make_shared<kit::Button>(kit::Rect::make(whole.width() - 34, 5, 29, 29));
    closeButton->setImage(BrivolaSDCont::imageNamed("brivolaCloseIcon.png"), kit::kControlStateNormal);
    // The view owns the button and the button its handler; a strong pointer here would close an
    // ownership cycle.
    std::weak_ptr<Brivola> weakSelf = self();
    closeButton->addTarget(
        [weakSelf](kit::Control&) {
            if (auto brivola = weakSelf.lock())
                brivola->cancelButtonAction();
        },
        kit::kControlEventTouchUpInside);
    addSubview(closeButton);
    // The end of playback and leaving full screen both close the panel; the identifiers are kept
    // so that close can remove the handlers.
    for (const char* name : { kPlaybackEnded, kLeftFullscreen })
        videoObservers.push_back(
            kit::NotificationCenter::defaultCenter().addObserver(name, nullptr, [weakSelf](const kit::Notification&) {
                if (auto brivola = weakSelf.lock())
                    brivola->close();
            }));
    setAlpha(0);
    kit::View::animate(0.6, [this] { setAlpha(1); });
}

// Builds the book from back to front: shade, back page, web page, cover, nail, close button. Later
// subviews lie above earlier ones, so the cover hides the page until openPage turns it, and the
// nail stays on top of the turning cover.
void Brivola::showBook()
{
    videoTutorial = false;
    setAlpha(1);
    setBackgroundColor(kit::Color::clear());
    const kit::Rect whole = bounds();
    shade = std::make_shared<kit::View>(whole);
    shade->setBackgroundColor(kit::Color::black());
    shade->setAlpha(0);
    addSubview(shade);
    const kit::Rect bookFrame = centredBook(whole);
    pannel = std::make_shared<kit::View>(bookFrame);
    addSubview(pannel);
    backPage = imageView(kit::Rect::make(0, 0, kBookWidth, kBookHeight), "BrivolaBackPageClean.png");
    pannel->addSubview(backPage);

    webView = std::make_shared<kit::WebView>(kit::Rect::make(27, 39, 266, 390));
    webView->layer().setCornerRadius(5);
    webView->setClipsToBounds(true);
    webView->setOpaque(false);
    webView->setBackgroundColor(kit::Color::clear());
    webView->scrollView().setBounces(false);
    webView->setDelegate(std::static_pointer_cast<kit::WebViewDelegate>(self()));
    webView->setTlsTrust(kit::net::TlsTrust { BrivolaConfiguration::load().caFile });
    gotoURL(appendParamsToURL(buttonURL), "", "GET");
    pannel->addSubview(webView);

    frontPage = imageView(kit::Rect::make(0, 0, kBookWidth, kBookHeight), "BrivolaFrontPage.png");
    pannel->addSubview(frontPage);
    progressWindow = std::make_shared<kit::View>(kit::Rect::make(76, 146, 167, 10));
    progressWindow->setClipsToBounds(true);
    frontPage->addSubview(progressWindow);
    progressIndicator = imageView(kStripStart, "BrivolaBlisk.png");
    progressWindow->addSubview(progressIndicator);
    animateProgressIndicator();

    nail = imageView(kNail, "BrivolaNail.png");
    pannel->addSubview(nail);
    closeButton = std::make_shared<kit::Button>(kit::Rect::make(142, -8, 36, 40));
    closeButton->setImage(BrivolaSDCont::imageNamed("BrivolaClose.png"), kit::kControlStateNormal);
    std::weak_ptr<Brivola> weakSelf = self();
    closeButton->addTarget(
        [weakSelf](kit::Control&) {
            if (auto brivola = weakSelf.lock())
                brivola->close();
        },
        kit::kControlEventTouchUpInside);
    pannel->addSubview(closeButton);

    // Starts at y -480 with a height of 480, just above the top edge, and slides down to its place
    // while the shade darkens.
    pannel->setFrame(kit::Rect::make(bookFrame.minX(), -kBookHeight, kBookWidth, kBookHeight));
    kit::View::animate(0.6, [this, bookFrame] {
        shade->setAlpha(0.7);
        pannel->setFrame(bookFrame);
    });
}

void Brivola::gotoURL(const std::string& url, const std::string& params, const std::string& method)
{
    // The promotion page is always a plain GET; the web view has no other kind of request.
    static_cast<void>(params);
    static_cast<void>(method);
    if (webView)
        webView->loadRequest(url);
}

// One sweep takes 1.3 seconds and, 0.1 seconds after it, this method runs again. The chain ends
// when the page opens, when the panel has another strip or none, or when the view is gone.
void Brivola::animateProgressIndicator()
{
    if (!progressIndicator)
        return;
    progressIndicator->setFrame(kStripStart);
    std::weak_ptr<Brivola> weakSelf = self();
    auto strip = progressIndicator;
    kit::View::animate(1.3, [strip] { strip->setFrame(kStripEnd); }, [weakSelf, strip](bool) {
        auto brivola = weakSelf.lock();
        if (!brivola || brivola->open || brivola->progressIndicator != strip)
            return;
        brivola->pendingSweep = kit::dispatchAfter(0.1, [weakSelf] {
            if (auto again = weakSelf.lock())
                again->animateProgressIndicator();
        });
    });
}

void Brivola::webViewDidFinishLoad(kit::WebView& view)
{
    // Loads of an earlier web view are ignored, and so are those that end during closing: close
    // itself loads a black page for a video, and its finish arrives here too.
    if (closing || &view != webView.get())
        return;
    if (videoTutorial) {
        webView->setAlpha(1);
        return;
    }
    auto strip = progressIndicator;
    std::weak_ptr<Brivola> weakSelf = self();
    // The strip fades for 0.3 seconds and 0.3 more pass, so the cover starts to turn about 0.6
    // seconds after the load. The state is tested after each delay because the panel may have been
    // closed or opened meanwhile.
    kit::View::animate(0.3, [strip] { strip->setAlpha(0); }, [weakSelf](bool) {
        auto brivola = weakSelf.lock();
        if (!brivola || brivola->open || brivola->closing)
            return;
        brivola->pendingOpen = kit::dispatchAfter(0.3, [weakSelf] {
            if (auto again = weakSelf.lock(); again && !again->closing)
                again->openPage();
        });
    });
}

void Brivola::openPage()
{
    // A page can finish loading more than once; only the first time turns the cover.
    if (open || !frontPage)
        return;
    open = true;
    // The cover turns about the nail's centre: its anchor moves there, and the frame is put back.
    const kit::Point nailCentre { kNail.midX(), kNail.midY() };
    // The nail's centre is (30.5, 451.5) in the 320 x 480 book, which gives an anchor of about
    // (0.095, 0.941).
    frontPage->setAnchorPoint({ nailCentre.x / kBookWidth, nailCentre.y / kBookHeight });
    frontPage->setFrame(backPage->frame());
    auto turn = std::make_shared<kit::BasicAnimation>("transform.rotation.z");
    turn->fromValue = 0.0;
    turn->toValue = kCoverAngle;
    turn->duration = 0.8;
    // The transform holds the cover at its final angle once the animation is over, and close reads
    // it to tell whether the cover has to turn back.
    frontPage->setTransform(kit::AffineTransform::makeRotation(kCoverAngle));
    frontPage->layer().addAnimation(turn, kCoverTurn);
}

// Stops what is pending, plays the closing animation and leaves the rest to finishClosing. A video
// fades out; a book first turns its cover back if it was open and then slides up.
void Brivola::close()
{
    // A second call, say from a tap during the animation, does nothing until the flag is cleared.
    if (closing)
        return;
    closing = true;
    open = false;
    pendingOpen.cancel();
    pendingSweep.cancel();
    if (webView)
        webView->stopLoading();
    for (const auto id : videoObservers)
        kit::NotificationCenter::defaultCenter().removeObserver(id);
    videoObservers.clear();
    std::weak_ptr<Brivola> weakSelf = self();
    const auto finish = [weakSelf](bool) {
        if (auto brivola = weakSelf.lock())
            brivola->finishClosing();
    };
    if (videoTutorial) {
        // Replaces the player's page, so the video does not go on playing during the fade.
        if (webView)
            webView->loadHTMLString("<html><body style=\"background-color:#000000\"></body></html>", "");
        kit::View::animate(0.6, [this] { setAlpha(0); }, finish);
        return;
    }
    if (!pannel) {
        finishClosing();
        return;
    }
    const kit::Rect up = kit::Rect::make(pannel->frame().minX(), -kBookHeight, kBookWidth, kBookHeight);
    const auto slideAway = [weakSelf, up, finish] {
        auto brivola = weakSelf.lock();
        if (!brivola || !brivola->pannel)
            return;
        kit::View::animate(0.6, [brivola, up] {
            if (brivola->shade)
                brivola->shade->setAlpha(0);
            brivola->pannel->setFrame(up);
        }, finish);
    };
    if (frontPage && !frontPage->transform().isIdentity()) {
        auto back = std::make_shared<kit::BasicAnimation>("transform.rotation.z");
        back->fromValue = kCoverAngle;
        back->toValue = 0.0;
        back->duration = 0.6;
        back->completion = [slideAway](bool) { slideAway(); };
        // Set to the resting state at once; the animation only shows the way back, and its
        // completion starts the slide.
        frontPage->setTransform(kit::AffineTransform::identity());
        frontPage->layer().addAnimation(back, kCoverTurn);
        return;
    }
    // A cover still shut waits 0.6 seconds, as long as turning back takes, so both ways last about
    // 1.2 seconds.
    kit::dispatchAfter(0.6, slideAway);
}

void Brivola::finishClosing()
{
    auto keepAlive = self(); // the owner removes us when told
    releasePanel();
    // Cleared before the owner is told, so that it may call show or close from BrivolaClosed.
    closing = false;
    if (auto owner = delegate.lock())
        owner->BrivolaClosed(*this);
}

void Brivola::releasePanel()
{
    // The other views are inside `pannel` and go with it. The close button is listed because in a
    // video it lies on this view itself; parts that were not made are null and skipped.
    for (kit::View* part : std::initializer_list<kit::View*> { shade.get(), pannel.get(), closeButton.get() })
        if (part)
            part->removeFromSuperview();
    shade.reset();
    pannel.reset();
    closeButton.reset();
    if (webView)
        webView->stopLoading();
    backPage.reset();
    frontPage.reset();
    nail.reset();
    webView.reset();
    progressIndicator.reset();
    progressWindow.reset();
}

void Brivola::layoutSubviews()
{
    const kit::Rect whole = bounds();
    if (videoTutorial) {
        if (pannel)
            pannel->setFrame(whole);
        if (webView)
            webView->setFrame(whole);
        return;
    }
    if (shade)
        shade->setFrame(whole);
    // Recentres the book after a resize, but not while it is closing or still has its start frame
    // above the top edge.
    if (pannel && !closing && pannel->frame().minY() >= 0)
        pannel->setFrame(centredBook(whole));
}

void Brivola::touchesEnded(const kit::TouchSet& touches, const kit::Event& event)
{
    kit::View::touchesEnded(touches, event);
    if (touches.empty())
        return;
    // Only the first touch counts. A video's panel covers the whole view, so in practice this
    // closes a book by a touch beside it.
    const kit::Point at = touches.front()->locationInView(this);
    if (!pannel || !pannel->frame().contains(at))
        close();
}

bool Brivola::webViewShouldStartLoadWithRequest(
    kit::WebView&, const std::string& url, kit::WebViewNavigationType navigation)
{
    const std::string scheme = schemeOf(url);
    if (scheme == "https")
        return true;
    if (scheme == "close") {
        close();
        const std::string target = replacedAll(replacedAll(replacedAll(url, "close://", ""), "|", "://"), "%7C", "://");
        if (!target.empty())
            openOutside(target, navigation);
        return false;
    }
    if (scheme == "safari") {
        openOutside(replacedAll(url, "safari://", "http://"), navigation);
        return false;
    }
    if (scheme == "safaris") {
        openOutside(replacedAll(url, "safaris://", "https://"), navigation);
        return false;
    }
    if (scheme == "dialog") {
        close();
        if (url.size() >= 10)
            if (auto owner = delegate.lock())
                owner->BrivolaAction(url.substr(9));
        return false;
    }
    // Plain http stays out of the panel; other schemes leave only as a tapped mail link.
    if (scheme != "http")
        openOutside(url, navigation);
    return false;
}

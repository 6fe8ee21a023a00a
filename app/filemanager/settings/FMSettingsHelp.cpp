/*
 * Carries out the taps on the help, legal, feedback and rating rows and decides what the embedded
 * web pages may load. Web views are created on first use, hidden and one page width to the right
 * of the rows; the action then scrolls across, and the load callbacks stop the spinner and reveal
 * the page. Loads that no link click started are held to local files in the help view and to the
 * maker's https host in the legal views. Web views and the mail composer call back through
 * weakSelf, so it must be set before these actions run.
 */
#include "app/filemanager/onboarding/FMAskForRating.h"
#include "app/filemanager/onboarding/SupportMail.h"
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/ReviewPrompt.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"

#include <algorithm>
#include <cctype>

// The help document, the maker's legal pages, the feedback mail and the rating.

namespace {

std::string lowercase(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// What stands between "//" and the path: the host with its port (and any user part), as written.
std::string authorityOf(const std::string& url)
{
    // In an https address "://" is at 5, so the host starts at 8; if the next "/" is at 12, the
    // length is 12 - 5 - 3 = 4. Without a "/", "?" or "#" the rest of the text is taken, and
    // without "://" (a mailto link, say) the result is empty.
    const auto start = url.find("://");
    if (start == std::string::npos)
        return {};
    const auto end = url.find_first_of("/?#", start + 3);
    return lowercase(url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3));
}

} // namespace

MakerSite MakerSite::fromBundle()
{
    // The configured value must be a bare host: pageAddress puts the scheme in front of it, and
    // the navigation check compares it with the authority of an address.
    return { kit::Bundle::main().infoString("QuillonWebHost"), {} };
}

std::string MakerSite::pageAddress(const std::string& path) const
{
    return "https://" + host + "/" + path;
}

// The view fills the second page of the scroll view, at x equal to the page width, which is the
// offset the callers scroll to. It starts hidden and is shown by webViewDidFinishLoad. The size is
// taken once, from the bounds at the moment of creation.
std::shared_ptr<kit::WebView> FMSettings::makePageView(kit::ScrollView& pages)
{
    const auto pageSize = pages.bounds().size;
    auto view = std::make_shared<kit::WebView>(kit::Rect::make(pageSize.width, 0, pageSize.width, pageSize.height));
    view->setDelegate(std::weak_ptr<kit::WebViewDelegate>(weakSelf.lock()));
    view->setScalesPageToFit(!pad);
    view->setOpaque(false);
    view->setBackgroundColor(kit::Color::clear());
    view->setHidden(true);
    view->scrollView().setBounces(false);
    view->scrollView().setAlwaysBounceVertical(false);
    // Set before the view is returned, so it is in place when the caller starts the first load.
    view->setTlsTrust(makerSite.trust);
    pages.addSubview(view);
    return view;
}

void FMSettings::helpButtonAction()
{
    FMSDCont::shared().tEvent("settings", "openHelp", "");
    // The view is built on the first tap and kept; later taps only scroll back to it. The owner
    // gets the view's real size, which is why the address is asked for after the view exists.
    if (!helpView) {
        helpView = makePageView(*helpScrollView);
        auto owner = delegate.lock();
        const auto address
            = owner ? owner->getHelpURL(helpView->bounds().width(), helpView->bounds().height()) : std::string();
        if (!address.empty()) {
            helpView->loadRequest(address);
            activityIndicator->startAnimating();
        }
    }
    helpScrollView->setContentOffset({ helpScrollView->bounds().width(), 0 }, true);
}

void FMSettings::termsOfServiceButtonAction()
{
    FMSDCont::shared().tEvent("settings", "termsOfService", "");
    showLegalPage(true);
}

void FMSettings::privacyPolicyButtonAction()
{
    FMSDCont::shared().tEvent("settings", "privacyPolicy", "");
    showLegalPage(false);
}

void FMSettings::showLegalPage(bool terms)
{
    // References to the members, so that the code below fills in whichever pair belongs to the
    // chosen page.
    auto& view = terms ? termsOfServiceView : privacyPolicyView;
    auto& spinner = terms ? termsOfServiceActivityIndicator : privacyPolicyActivityIndicator;
    if (view) {
        // A page still loading shows itself when it arrives.
        view->setHidden(view->isLoading() || view->currentURL().empty());
    } else {
        spinner = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::white);
        spinner->setHidesWhenStopped(true);
        spinner->setCenter({ aboutPannel->bounds().midX(), aboutPannel->bounds().midY() });
        aboutPannel->addSubview(spinner);
        view = makePageView(*aboutScrollView);
        view->loadRequest(makerSite.pageAddress(terms ? "privacy/tos.php" : "privacy/privacy.php"));
        spinner->startAnimating();
    }
    // webViewDidFinishLoad reads this to decide whether the arriving page is the one the user
    // wants, so it must follow each choice, also when the view already exists.
    termsInView = terms;
    if (auto& other = terms ? privacyPolicyView : termsOfServiceView)
        other->setHidden(true);
    aboutScrollView->setContentOffset({ aboutScrollView->bounds().width(), 0 }, true);
}

std::shared_ptr<kit::ActivityIndicatorView>& FMSettings::spinnerOf(const kit::WebView& view)
{
    if (&view == termsOfServiceView.get())
        return termsOfServiceActivityIndicator;
    if (&view == privacyPolicyView.get())
        return privacyPolicyActivityIndicator;
    // Whatever is not one of the legal views gets the help spinner, so a further web view would
    // need its own case here.
    return activityIndicator;
}

// Returns true only for what may load inside the view; a link meant for elsewhere is handed to the
// system and still answered with false. An address that cannot be parsed is refused.
bool FMSettings::webViewShouldStartLoadWithRequest(
    kit::WebView& view, const std::string& url, kit::WebViewNavigationType type)
{
    const auto parsed = kit::Url::parse(url);
    if (!parsed)
        return false;
    // The help document is the application's own file.
    if (&view == helpView.get() && type != kit::WebViewNavigationType::linkClicked)
        return parsed->scheme == "file";
    // Both sides are lowercased, and the whole authority must match: a port or user part in the
    // address makes it a different site.
    const bool onMakerSite = authorityOf(url) == lowercase(makerSite.host);
    const bool makerPage = parsed->scheme == "https" && onMakerSite;
    if (type != kit::WebViewNavigationType::linkClicked)
        return makerPage;
    // Links the pages mark for the system's browser.
    if (parsed->scheme == "safari" || parsed->scheme == "safaris") {
        // Only the scheme is exchanged; everything from the first colon stays. "safari" becomes
        // "http" and "safaris" becomes "https".
        const std::string outside = (parsed->scheme == "safari" ? "http" : "https") + url.substr(url.find(':'));
        static_cast<void>(kit::Application::shared().openURL(outside));
        return false;
    }
    if (makerPage)
        return true;
    // Only the web and mail leave the application; a page cannot start any other handler.
    const bool leavesSite = parsed->scheme == "mailto" || !onMakerSite;
    // A plain http link to the maker's own host meets neither this test nor makerPage, so it is
    // neither loaded nor opened.
    if (leavesSite && (parsed->scheme == "http" || parsed->scheme == "https" || parsed->scheme == "mailto"))
        static_cast<void>(kit::Application::shared().openURL(url));
    return false;
}

void FMSettings::webViewDidFinishLoad(kit::WebView& view)
{
    spinnerOf(view)->stopAnimating();
    // The two legal pages share one place: a page that arrives after the user chose the other stays hidden.
    const bool legal = &view == termsOfServiceView.get() || &view == privacyPolicyView.get();
    // For a legal page both sides must agree: if the privacy page arrives while termsInView is
    // true, false == true fails and it stays hidden. showLegalPage reveals it when the user
    // chooses it again.
    if (!legal || (&view == termsOfServiceView.get()) == termsInView)
        view.setHidden(false);
}

void FMSettings::webViewDidFailLoadWithError(kit::WebView& view, const kit::Error&)
{
    spinnerOf(view)->stopAnimating();
}

void FMSettings::sendFeedbackButtonAction()
{
    // The member holds the composer until mailComposeControllerDidFinish releases it. With no
    // composer to show, the tap has no effect and no event is recorded.
    mailViewController = makeSupportMail(std::weak_ptr<kit::MailComposeDelegate>(weakSelf.lock()));
    if (!mailViewController)
        return;
    FMSDCont::shared().tEvent("settings", "sendFeedback", "");
    if (auto owner = delegate.lock())
        owner->presentMailComposer(mailViewController);
}

void FMSettings::mailComposeControllerDidFinish(
    kit::MailComposer&, kit::MailComposeResult, const std::optional<kit::Error>&)
{
    // The composer has left the screen by itself; nothing is told to the user.
    mailViewController.reset();
}

void FMSettings::rateAppButtonAction()
{
    // The system's own review prompt is preferred; the store page is the fallback where the prompt
    // is not available.
    auto& prompt = kit::reviewPrompt();
    if (prompt.isAvailable()) {
        prompt.requestReview();
        return;
    }
    // A store page that cannot be opened shows nothing; the user asked to rate all the same.
    static_cast<void>(kit::Application::shared().openURL(FMAskForRating::writeReviewAddress()));
    FMSDCont::shared().tEvent("settings", "rateApp", "");
    auto defaults = kit::UserDefaults::standard();
    defaults->setInteger("stopAskingForReview", 1);
    static_cast<void>(defaults->synchronize());
}

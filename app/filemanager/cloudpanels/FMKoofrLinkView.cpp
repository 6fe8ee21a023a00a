// FMKoofrLinkView: building the panel, which side shows, and the link requests (create, remove,
// password). Placing the views is in FMKoofrLinkViewLayout.cpp, sending in FMKoofrLinkViewSending.cpp.
#include "app/filemanager/cloudpanels/FMKoofrLinkView.h"

#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/foundation/CustomButton.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"

#include "kit/ui/ControlEvents.h"

#include <algorithm>

using popup_resources::font;
using popup_resources::text;

namespace {

// Marks the tab that is not showing: updateTabLines gives it to that tab's title and two of its
// lines.
const kit::Color kGreyTitle = kit::Color::white(0.6);

std::shared_ptr<kit::Label> makeLabel(const char* face, double size, kit::Color color)
{
    auto label = std::make_shared<kit::Label>();
    label->setFont(font(face, size));
    label->setTextColor(color);
    label->setBackgroundColor(kit::Color::clear());
    return label;
}

std::shared_ptr<kit::View> makeLine()
{
    auto line = std::make_shared<kit::View>();
    line->setBackgroundColor(kit::Color::white());
    return line;
}

} // namespace

std::shared_ptr<FMKoofrLinkView> FMKoofrLinkView::create(kit::Rect frame, const std::shared_ptr<ZEBItemView>& item,
    KoofrManager::Links links, std::string path, std::weak_ptr<FMKoofrLinkViewDelegate> delegate)
{
    // Building is kept out of the constructor because self() needs shared_from_this(), which works
    // only once a shared_ptr owns the panel.
    auto panel = std::make_shared<FMKoofrLinkView>(Key {}, frame, item, std::move(links), std::move(path), std::move(delegate));
    panel->build();
    return panel;
}

// Inside the initialisers the names mean the parameters, so the cast looks at the item passed in.
// An item that is not an FMFileView, a null one included, counts as a folder and gets the tab
// strip.
FMKoofrLinkView::FMKoofrLinkView(Key, kit::Rect frame, const std::shared_ptr<ZEBItemView>& item,
    KoofrManager::Links links, std::string path, std::weak_ptr<FMKoofrLinkViewDelegate> delegate)
    : kit::View(frame)
    , delegate(std::move(delegate))
    , item(item)
    , itemIsFile(dynamic_cast<FMFileView*>(item.get()) != nullptr)
    , linkList(std::move(links))
    , itemPath(std::move(path))
{
}

std::shared_ptr<FMKoofrLinkView> FMKoofrLinkView::self()
{
    return std::static_pointer_cast<FMKoofrLinkView>(shared_from_this());
}

// Wraps a member function as a control handler. The panel owns the buttons that store the handler,
// so a strong pointer would be a cycle; with the weak one an event that comes after the panel has
// gone does nothing.
std::function<void(kit::Control&)> FMKoofrLinkView::action(void (FMKoofrLinkView::*member)())
{
    std::weak_ptr<FMKoofrLinkView> weak = self();
    return [weak, member](kit::Control&) {
        if (const auto panel = weak.lock())
            ((*panel).*member)();
    };
}

// Called from answer lambdas that capture no this, so it must stay static.
void FMKoofrLinkView::event(const std::string& label)
{
    FMSDCont::shared().tEvent("Cloud", "link", label);
}

// Both kinds of link share one list, told apart by isUploadLink. The first match in list order
// wins and null entries are passed over: for a receive link A followed by download links B and C,
// false gives B and true gives A. Null means there is none of that kind.
std::shared_ptr<kLink> FMKoofrLinkView::firstLink(bool receiveLink) const
{
    const auto found = std::find_if(linkList.begin(), linkList.end(),
        [receiveLink](const std::shared_ptr<kLink>& link) { return link && link->isUploadLink == receiveLink; });
    return found == linkList.end() ? nullptr : *found;
}

// The order matters: showLink needs the views that buildSide creates, and the strip comes to the
// front last because the sides are added after it. Both sides are built for a file too, where the
// receive side stays hidden.
void FMKoofrLinkView::build()
{
    if (const auto background = FMSDCont::shared().imageNamedCached("fm_background.png"))
        setBackgroundColor(kit::Color::pattern(*background));
    if (!itemIsFile) {
        buildTabStrip();
        tab = 0;
        updateTabLines();
    }
    buildSide(download);
    showLink(download);
    buildSide(receive);
    receive.pannel->setAlpha(0);
    showLink(receive);
    // A folder that has just a receive link opens on that tab, by the same method a tap runs,
    // instead of on an offer to create a download link.
    if (!itemIsFile && getReceiveLink() && !getDownloadLink())
        uploadTabButtonAction();
    event("showLinks");
    if (tabStrip.tabPannel)
        bringSubviewToFront(*tabStrip.tabPannel);
    setNeedsLayout();
}

void FMKoofrLinkView::buildTabStrip()
{
    auto& t = tabStrip;
    t.tabPannel = std::make_shared<kit::View>();
    t.tabPannel->setBackgroundColor(kit::Color::clear());
    t.leftHLine = makeLine();
    t.rightHLine = makeLine();
    t.leftVLine = makeLine();
    t.centerVLine = makeLine();
    t.rightVLine = makeLine();
    t.topLeftHLine = makeLine();
    t.topRightHLine = makeLine();
    for (const auto& line :
        { t.leftHLine, t.rightHLine, t.leftVLine, t.centerVLine, t.rightVLine, t.topLeftHLine, t.topRightHLine })
        t.tabPannel->addSubview(line);
    // Runs within this method only, so the plain this is enough; the stored handler goes through
    // action() and is weak. Adding the buttons after the lines puts them above.
    const auto makeTab = [this](const char* title, void (FMKoofrLinkView::*member)()) {
        auto button = std::make_shared<kit::Button>();
        button->setTitle(text(title), kit::kControlStateNormal);
        button->titleLabel().setFont(font("HelveticaNeue", 16));
        button->setBackgroundColor(kit::Color::clear());
        button->addTarget(action(member), kit::kControlEventTouchUpInside);
        tabStrip.tabPannel->addSubview(button);
        return button;
    };
    t.downloadTabButton = makeTab("Download link", &FMKoofrLinkView::downloadTabButtonAction);
    t.uploadTabButton = makeTab("Receive link", &FMKoofrLinkView::uploadTabButtonAction);
    addSubview(t.tabPannel);
}

// side.pannel must have been created first. Icon and caption become one ready-made view for the
// button, and the caption is also the lookup key, line break included.
std::shared_ptr<CustomButton> FMKoofrLinkView::makeShareButton(
    Side& side, const char* icon, const char* caption, void (FMKoofrLinkView::*member)())
{
    auto button = std::make_shared<CustomButton>(createShareButtonView(FMSDCont::shared().imageNamed(icon), text(caption)));
    button->layer().setBorderColor(kit::Color::white());
    button->layer().setBorderWidth(1);
    button->layer().setCornerRadius(6);
    button->addTarget(action(member), kit::kControlEventTouchUpInside);
    side.pannel->addSubview(button);
    return button;
}

std::shared_ptr<kit::View> FMKoofrLinkView::createShareButtonView(
    const std::optional<kit::Image>& image, const std::string& caption)
{
    auto view = std::make_shared<kit::View>(kit::Rect::make(0, 0, 95, 110));
    view->setBackgroundColor(kit::Color::clear());
    auto picture = std::make_shared<kit::ImageView>();
    picture->setFrame(kit::Rect::make(0, 5, 95, 49));
    picture->setContentMode(kit::ContentMode::scaleAspectFit);
    picture->setImage(image);
    view->addSubview(picture);
    auto label = makeLabel("HelveticaNeue-Light", 16, kit::Color::white());
    label->setFrame(kit::Rect::make(5, 60, 85, 40));
    label->setTextAlignment(kit::TextAlignment::center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setNumberOfLines(0);
    label->setText(caption);
    view->addSubview(label);
    return view;
}

// Creates one side's views and wires them, with side.receive picking texts and actions. Everything
// goes into side.pannel, so one alpha value hides or shows the whole side. No link is read here:
// showLink must follow to bring the views into a valid state.
void FMKoofrLinkView::buildSide(Side& side)
{
    const bool r = side.receive;
    using M = void (FMKoofrLinkView::*)();
    side.pannel = std::make_shared<kit::View>();
    side.pannel->setBackgroundColor(kit::Color::clear());
    addSubview(side.pannel);

    side.createLink = std::make_shared<kit::Button>();
    side.createLink->setBackgroundColor(FMSDCont::shared().defaultSelectionColor());
    side.createLink->setTitle(text(r ? "Create Receive link" : "Create Download link"), kit::kControlStateNormal);
    side.createLink->setTitleColor(kit::Color::black(), kit::kControlStateNormal);
    side.createLink->layer().setCornerRadius(5);
    side.createLink->addTarget(
        action(r ? M(&FMKoofrLinkView::createReceiveLinkAction) : M(&FMKoofrLinkView::createDownloadLinkAction)),
        kit::kControlEventTouchUpInside);
    side.pannel->addSubview(side.createLink);

    side.linkDesc = makeLabel("HelveticaNeue-Light", 15, kit::Color::rgb255(125, 125, 125));
    side.linkDesc->setNumberOfLines(0);
    side.linkDesc->setText(text(r ? "Receive links allow others to upload files to this folder."
                                  : "Download links allow others to download this file or folder."));
    side.pannel->addSubview(side.linkDesc);

    side.linkBg = std::make_shared<kit::View>();
    side.linkBg->setBackgroundColor(FMSDCont::shared().defaultSelectionColor());
    side.pannel->addSubview(side.linkBg);
    side.linkLabel = makeLabel("HelveticaNeue", 25, kit::Color::black());
    side.linkLabel->setTextAlignment(kit::TextAlignment::center);
    side.linkLabel->setAdjustsFontSizeToFitWidth(true);
    side.pannel->addSubview(side.linkLabel);

    side.mailButton = makeShareButton(side, "fm_cloudLinkMailIcon.png", "Send\nMail",
        r ? M(&FMKoofrLinkView::receiveMailButtonAction) : M(&FMKoofrLinkView::downloadMailButtonAction));
    side.smsButton = makeShareButton(side, "fm_cloudLinkSmsIcon.png", "Send\nvia SMS",
        r ? M(&FMKoofrLinkView::receiveSmsButtonAction) : M(&FMKoofrLinkView::downloadSmsButtonAction));
    side.clipboardButton = makeShareButton(side, "fm_cloudLinkClipboardIcon.png", "Copy to\nClipboard",
        r ? M(&FMKoofrLinkView::receiveClipboardButtonAction) : M(&FMKoofrLinkView::downloadClipboardButtonAction));

    side.passwordButton = std::make_shared<kit::Button>();
    side.passwordButton->setBackgroundColor(kit::Color::clear());
    side.passwordButton->addTarget(
        action(r ? M(&FMKoofrLinkView::receivePasswordButtonAction) : M(&FMKoofrLinkView::downloadPasswordButtonAction)),
        kit::kControlEventTouchUpInside);
    side.passwordDescLabel = makeLabel("HelveticaNeue-Light", 18, kit::Color::white());
    side.passwordIcon = std::make_shared<kit::ImageView>();
    side.passwordUnderline = makeLine();
    // The button's decorations take no touches, so a tap on the text or icon still reaches the
    // button. The list type is spelled out because the elements are pointers to different classes.
    for (const auto& part : std::initializer_list<std::shared_ptr<kit::View>> {
             side.passwordDescLabel, side.passwordIcon, side.passwordUnderline }) {
        part->setUserInteractionEnabled(false);
        side.passwordButton->addSubview(part);
    }
    side.pannel->addSubview(side.passwordButton);
    side.passwordLabel = makeLabel("HelveticaNeue", 22, kit::Color::white());
    side.passwordLabel->setTextAlignment(kit::TextAlignment::center);
    side.pannel->addSubview(side.passwordLabel);

    // With the remove button inside this panel, showLink fades both with one alpha.
    side.bottomPannel = std::make_shared<kit::View>();
    side.bottomPannel->setBackgroundColor(kit::Color::white(1.0 / 3)); // the system's dark grey
    side.removeButton = std::make_shared<kit::Button>();
    side.removeButton->setBackgroundColor(kit::Color::rgb255(206, 56, 57));
    side.removeButton->setTitle(text("Remove link"), kit::kControlStateNormal);
    side.removeButton->layer().setCornerRadius(5);
    side.removeButton->addTarget(action(r ? M(&FMKoofrLinkView::removeReceiveLinkButtonAction)
                                          : M(&FMKoofrLinkView::removeDownloadLinkButtonAction)),
        kit::kControlEventTouchUpInside);
    side.bottomPannel->addSubview(side.removeButton);
    side.pannel->addSubview(side.bottomPannel);
}

// Brings the side into one of two states: with a link the create button gets alpha 0 and the
// link's views 1, without one the reverse. This also ends the dimming to 0.5 by createLinkAction.
// Frames are untouched, so the callers ask for a layout afterwards.
void FMKoofrLinkView::showLink(Side& side)
{
    const auto link = linkOf(side);
    const double shown = link ? 1 : 0;
    side.createLink->setAlpha(1 - shown);
    for (const auto& view : std::initializer_list<std::shared_ptr<kit::View>> { side.linkBg, side.linkLabel,
             side.mailButton, side.smsButton, side.clipboardButton, side.bottomPannel, side.passwordButton,
             side.passwordLabel })
        view->setAlpha(shown);
    side.linkDesc->setAlpha(1);
    side.linkLabel->setText(link ? link->shortUrl : std::string());
    showPassword(side, link.get());
}

// Also used alone after a password change. No link counts as public, and without a password the
// label is emptied so that an earlier one does not stay readable.
void FMKoofrLinkView::showPassword(Side& side, const kLink* link)
{
    const bool locked = link && link->hasPassword;
    side.passwordDescLabel->setText(text(locked ? "Link is protected" : "Link is public"));
    side.passwordIcon->setImage(FMSDCont::shared().imageNamedCached(locked ? "fm_lockedIcon.png" : "fm_unlockedIcon.png"));
    side.passwordLabel->setText(locked ? link->password : std::string());
}

// 0 is the download side, 1 the receive side. The layout is forced at once, so the side that
// appears is already in place.
void FMKoofrLinkView::switchTo(int shownTab)
{
    tab = shownTab;
    download.pannel->setAlpha(tab == 0 ? 1 : 0);
    receive.pannel->setAlpha(tab == 1 ? 1 : 0);
    updateTabLines();
    setNeedsLayout();
    layoutIfNeeded();
}

// layoutIfNeeded runs inside the animation block, so the frames it changes are animated; left to
// the next regular layout they would jump. New content must be set before the call.
void FMKoofrLinkView::layoutAnimated()
{
    std::weak_ptr<FMKoofrLinkView> weak = self();
    kit::View::animate(kChangeDuration, [weak] {
        if (const auto panel = weak.lock()) {
            panel->setNeedsLayout();
            panel->layoutIfNeeded();
        }
    });
}

// Asks the client for a new link and shows it when the answer comes. Meanwhile the create button
// is dimmed, carries a spinner and is disabled, so that a second tap cannot send a second request.
// Without a delegate or client nothing happens.
void FMKoofrLinkView::createLinkAction(Side& side)
{
    const auto owner = delegate.lock();
    const auto client = owner ? owner->getKoofrManager() : nullptr;
    if (!client)
        return;
    auto spinner = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::gray);
    const kit::Rect button = side.createLink->bounds();
    spinner->setCenter({ button.midX(), button.midY() });
    side.createLink->addSubview(spinner);
    spinner->startAnimating();
    side.creating = spinner;
    side.createLink->setAlpha(0.5);
    side.createLink->setEnabled(false);

    // The answers keep the panel alive: the side's views belong to it.
    const auto panel = self();
    // The side belongs to the panel, so this raw pointer is valid as long as a lambda holds the
    // panel; failed does so through its copy of endCreating.
    Side* shown = &side;
    const auto endCreating = [panel, shown, spinner] {
        spinner->stopAnimating();
        spinner->removeFromSuperview();
        if (shown->creating == spinner)
            shown->creating = nullptr;
        shown->createLink->setEnabled(true);
    };
    const auto made = [panel, shown, endCreating](const std::shared_ptr<kLink>& link) {
        event(shown->receive ? "createReceiveLink" : "createDownloadLink");
        endCreating();
        // The link has to be in the list before showLink, which looks the side's link up anew.
        panel->linkList.push_back(link);
        if (panel->item)
            panel->item->setHasLink(true);
        panel->showLink(*shown);
        panel->layoutAnimated();
    };
    const auto failed = [shown, endCreating](const std::optional<kit::Error>&) {
        endCreating();
        // endCreating does not touch the alpha: here it goes back from 0.5 to 1, while after
        // success showLink sets it.
        shown->createLink->setAlpha(1);
    };
    if (side.receive)
        client->createReceiveLinkForPath(itemPath, made, failed);
    else
        client->createDownloadLinkForPath(itemPath, made, failed);
}

// Only asks; the deletion depends on the alert's answer. Both sides share one delegate method, so
// the tag carries which link was meant.
void FMKoofrLinkView::removeLinkButtonAction(Side& side)
{
    if (!linkOf(side))
        return;
    auto alert = std::make_shared<NewAlertView>(text("Remove link"),
        text(side.receive ? "_REMOVE_RECEIVE_LINK_" : "_REMOVE_DOWNLOAD_LINK_"),
        std::weak_ptr<kit::AlertViewDelegate>(self()), text("Cancel"), std::vector<std::string> { text("Remove") });
    alert->setTag(side.receive ? kRemoveReceiveLinkTag : kRemoveDownloadLinkTag);
    alert->show();
}

void FMKoofrLinkView::alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex)
{
    // Index 1 is Remove, the single button added besides Cancel; another answer leaves the link.
    if (buttonIndex != 1)
        return;
    if (alert.tag() == kRemoveDownloadLinkTag)
        removeDownloadLink();
    else if (alert.tag() == kRemoveReceiveLinkTag)
        removeReceiveLink();
}

void FMKoofrLinkView::removeLink(Side& side)
{
    // Looked up again, since the list may have changed while the alert was open.
    const auto link = linkOf(side);
    const auto owner = delegate.lock();
    const auto client = owner ? owner->getKoofrManager() : nullptr;
    if (!link || !client)
        return;
    const auto panel = self();
    Side* shown = &side;
    const auto removed = [panel, shown, link] {
        event(shown->receive ? "deleteReceiveLink" : "deleteDownloadLink");
        // Compares pointers, so just this record goes, even if another has the same content. The
        // item loses its mark once the list is empty: a folder whose download link is removed but
        // whose receive link remains keeps it.
        std::erase(panel->linkList, link);
        if (panel->linkList.empty() && panel->item)
            panel->item->setHasLink(false);
        panel->showLink(*shown);
        panel->layoutAnimated();
    };
    const auto failed = [](const std::optional<kit::Error>&) { };
    if (side.receive)
        client->deleteReceiveLink(link, removed, failed);
    else
        client->deleteDownloadLink(link, removed, failed);
}

// One button both sets and removes the password, depending on the link's present state. It is
// disabled until the answer arrives, so taps on it cannot start overlapping changes.
void FMKoofrLinkView::passwordButtonAction(Side& side)
{
    const auto link = linkOf(side);
    const auto owner = delegate.lock();
    const auto client = owner ? owner->getKoofrManager() : nullptr;
    if (!link || !client)
        return;
    side.passwordButton->setEnabled(false);
    side.passwordButton->setAlpha(0.5);
    const auto panel = self();
    Side* shown = &side;
    // Read once, so that the request sent and the event logged agree: a protected download link
    // gives "removeDownloadLinkPassword", an open receive link "setReceiveLinkPassword".
    const bool turnOff = link->hasPassword;
    const auto changed = [panel, shown, link, turnOff](const std::shared_ptr<kLink>& replacement) {
        const char* word = shown->receive ? "Receive" : "Download";
        event(std::string(turnOff ? "remove" : "set") + word + "LinkPassword");
        // The answer brings its own record, so the old one is taken out and the new one added;
        // otherwise later actions would work with the outdated record.
        std::erase(panel->linkList, link);
        panel->linkList.push_back(replacement);
        panel->showPassword(*shown, replacement.get());
        panel->layoutAnimated();
        shown->passwordButton->setEnabled(true);
        shown->passwordButton->setAlpha(1);
    };
    const auto failed = [panel, shown](const std::optional<kit::Error>&) {
        shown->passwordButton->setEnabled(true);
        shown->passwordButton->setAlpha(1);
    };
    if (side.receive)
        turnOff ? client->deleteReceiveLinkPassword(link, changed, failed)
                : client->setReceiveLinkPassword(link, changed, failed);
    else
        turnOff ? client->deleteDownloadLinkPassword(link, changed, failed)
                : client->setDownloadLinkPassword(link, changed, failed);
}

// Paints lines and titles white first, which clears the grey of the previous choice, then greys
// parts of the tab that is not showing. With tab 0 these are topRightHLine, rightVLine and the
// receive title. A file has no strip, so the method returns at once.
void FMKoofrLinkView::updateTabLines()
{
    auto& t = tabStrip;
    if (!t.tabPannel)
        return;
    for (const auto& line :
        { t.leftHLine, t.rightHLine, t.leftVLine, t.centerVLine, t.rightVLine, t.topLeftHLine, t.topRightHLine })
        line->setBackgroundColor(kit::Color::white());
    t.downloadTabButton->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
    t.uploadTabButton->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
    const bool downloadActive = tab == 0;
    (downloadActive ? t.topRightHLine : t.topLeftHLine)->setBackgroundColor(kGreyTitle);
    (downloadActive ? t.rightVLine : t.leftVLine)->setBackgroundColor(kGreyTitle);
    (downloadActive ? t.uploadTabButton : t.downloadTabButton)->setTitleColor(kGreyTitle, kit::kControlStateNormal);
}

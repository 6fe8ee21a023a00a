/*
 * Builds the settings screen, lays it out by hand and moves between the category column and the
 * pages. `create` makes the object, gives it a weak pointer to itself and runs the build
 * functions; layout, theme and navigation then walk the lists of rows, pages and labels. A tap on
 * a category with a page goes through activateCategory to scrollToGroupSection, which hides the
 * pages, reveals one and records its number in `shown`; scrollToMainSettings leads back. The owner
 * is held weakly, so reports to it are dropped once it is gone.
 */
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/PopupResources.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Device.h"
#include "kit/ui/TextField.h"

#include <algorithm>
#include <cmath>

namespace {

// Used on the tablet only; on the phone the column takes the screen's width.
constexpr double kColumnWidth = 320;

using fm_services::sd;

using popup_resources::text;

bool isLabel(const kit::View* view)
{
    return dynamic_cast<const kit::Label*>(view) != nullptr;
}

} // namespace

// Use this rather than the constructor. The category rows copy weakSelf into their callbacks, so
// it must be set before buildCategories: a row made earlier would hold an empty pointer and ignore
// taps.
std::shared_ptr<FMSettings> FMSettings::create(kit::Rect frame, std::weak_ptr<FMSettingsDelegate> delegate)
{
    auto screen = std::make_shared<FMSettings>(frame, std::move(delegate));
    screen->weakSelf = screen;
    screen->buildCategories();
    screen->buildGeneralPage();
    screen->buildWifiPage();
    screen->buildSecurityPage();
    screen->buildQuillonPage();
    screen->buildCloudPage();
    screen->buildHelpPage();
    screen->buildAboutPage();
    // Runs after the page builders, when `rows` holds what they added; the category buttons are
    // not in it.
    for (const auto& row : screen->rows)
        row->setRounded(screen->pad);
    screen->activityIndicator = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::gray);
    screen->activityIndicator->setHidesWhenStopped(true);
    // helpPannel has to exist by now, which is why the spinner follows the page builders.
    screen->helpPannel->addSubview(screen->activityIndicator);
    screen->buildParentModeCover();
    screen->observeKeyboard();
    screen->updateTheme();
    screen->layoutSubviews();
    // The tablet shows column and page side by side, so it opens with General. The phone starts on
    // the column, with `shown` still -1.
    if (screen->pad)
        screen->generalButtonAction();
    return screen;
}

FMSettings::FMSettings(kit::Rect frame, std::weak_ptr<FMSettingsDelegate> delegate)
    : View(frame)
    , delegate(std::move(delegate))
    , pad(kit::Device::idiom() == kit::UserInterfaceIdiom::pad)
{
    scrollView = std::make_shared<kit::ScrollView>();
    scrollView->setBackgroundColor(kit::Color::clear());
    // Fingers cannot drag between column and page; on the phone the slide happens only through
    // setContentOffset, which keeps the owner's back button in step.
    scrollView->setScrollEnabled(false);
    addSubview(scrollView);
    categoriesPannel = std::make_shared<kit::View>();
    categoriesPannel->setBackgroundColor(kit::Color::clear());
    scrollView->addSubview(categoriesPannel);
    categoriesScrollView = std::make_shared<kit::ScrollView>();
    categoriesScrollView->setBackgroundColor(kit::Color::clear());
    categoriesPannel->addSubview(categoriesScrollView);
}

// The callback holds the screen weakly: the screen owns the row, so a strong pointer would form a
// cycle and neither would be freed. The frame given here is temporary, as layoutColumn sets the
// real one.
std::shared_ptr<FMSettingsButton> FMSettings::addCategory(
    const char* key, const char* icon, void (FMSettings::*action)())
{
    auto row = FMSettingsButton::create(kit::Rect::make(0, 0, 100, 44), std::string(icon), text(key), 1, {});
    row->addTarget(
        [weak = weakSelf, action](kit::Control&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        },
        kit::kControlEventTouchUpInside);
    categoriesScrollView->addSubview(row);
    return row;
}

void FMSettings::buildCategories()
{
    // Ties a row to its handler and page number. The table's order is not the order on screen,
    // which `order` decides below.
    struct Category {
        const char* key;
        const char* icon;
        void (FMSettings::*action)();
        int page;
    };
    static constexpr Category kCategories[] = {
        { "General", "fm_settingsGeneralIcon.png", &FMSettings::generalButtonAction, kGeneral },
        { "WiFi", "fm_settingsWifiIcon.png", &FMSettings::wifiButtonAction, kWifi },
        { "HelpAndSupport", "fm_settingsHelpIcon.png", &FMSettings::helpSupportButtonAction, kHelp },
        { "Security", "fm_settingsSecurityIcon.png", &FMSettings::securityButtonAction, kSecurity },
        { "Quillon", "fm_settingsQuillonIcon.png", &FMSettings::quillonButtonAction, kQuillon },
        { "Cloud", "fm_settingsCloudIcon.png", &FMSettings::koofrButtonAction, kCloud },
        { "About", "fm_settingsAboutIcon.png", &FMSettings::aboutButtonAction, kAbout },
    };
    for (const auto& category : kCategories)
        categoryButtons.emplace_back(category.page, addCategory(category.key, category.icon, category.action));
    // Asked once, while building: without an answer from the owner the row does not exist. It
    // stays out of categoryButtons because it opens a pager instead of a page, so it is never
    // marked active and is themed separately.
    if (auto self = delegate.lock()) {
        if (self->getCustomValues({ { "whatsNewLastVersion", true } }).contains("whatsNewLastVersion"))
            whatsNewButton = addCategory("What's new", "fm_settings_whatsNew.png", &FMSettings::whatsNewButtonAction);
    }
    if (pad) {
        vSeparator = std::make_shared<kit::View>();
        addSubview(vSeparator);
    }
    // One object serves for all the gaps. It is recognised by pointer in layoutColumn and gets
    // neither a frame nor a parent view here.
    spacing = std::make_shared<kit::View>();
    // No other product of the maker is offered, so the column ends after its fourth group.
    order = { categoryButton(kGeneral).shared_from_this(), spacing, categoryButton(kQuillon).shared_from_this(),
        categoryButton(kWifi).shared_from_this(), categoryButton(kCloud).shared_from_this(), spacing,
        categoryButton(kSecurity).shared_from_this(), spacing, categoryButton(kHelp).shared_from_this(),
        categoryButton(kAbout).shared_from_this() };
    // With no gap before it, this row joins the group of Help and About.
    if (whatsNewButton)
        order.push_back(whatsNewButton);
    // Kept out of `order`, since it is placed from the bottom of the content and not stacked below
    // the rows.
    versionLabel = std::make_shared<kit::Label>();
    versionLabel->setTextAlignment(kit::TextAlignment::center);
    versionLabel->setBackgroundColor(kit::Color::clear());
    versionLabel->setText(kit::format(
        "%@, version %@", sd().applicationTitle(), kit::Bundle::main().shortVersionString()));
    categoriesScrollView->addSubview(versionLabel);
}

// `page` must be a number from the table in buildCategories, as the search result is dereferenced
// directly. For a number that may name nothing, page() returns null instead.
FMSettingsButton& FMSettings::categoryButton(int page) const
{
    return *std::find_if(categoryButtons.begin(), categoryButtons.end(), [page](const auto& entry) {
        return entry.first == page;
    })->second;
}

// Pages lie on top of each other in one place, so a new one starts invisible until
// scrollToGroupSection reveals it. The view is not entered in `pages` here, and page() finds only
// what is listed there.
std::shared_ptr<kit::View> FMSettings::addPage()
{
    auto pageView = std::make_shared<kit::View>();
    pageView->setAlpha(0);
    scrollView->addSubview(pageView);
    return pageView;
}

std::shared_ptr<kit::View> FMSettings::page(int number) const
{
    for (const auto& [pageNumber, view] : pages) {
        if (pageNumber == number)
            return view;
    }
    return nullptr;
}

// Stacks the entries of `order` downwards, each gap adding 20 points. With 44-point rows, General
// takes 20 to 64, Quillon starts at 84 after one gap, WiFi follows at 128 and Cloud at 172;
// Security, after the next gap, starts at 236.
void FMSettings::layoutColumn(double width, double height)
{
    double bottom = 0;
    const kit::View* previous = nullptr;
    int gaps = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto& entry = order[i];
        if (entry == spacing) {
            ++gaps;
            continue;
        }
        const double y = previous ? bottom + 20 * gaps : 20;
        if (isLabel(entry.get())) {
            entry->setFrame(kit::Rect::make(10, y, width - 20, 30));
        } else if (auto row = std::dynamic_pointer_cast<FMSettingsButton>(entry)) {
            row->setFrame(kit::Rect::make(0, y, width, row->type() == 8 ? 65 : 44));
            // A group's outer rows get their own edges. Quillon is first, WiFi neither, Cloud
            // last, and General, alone between the top and a gap, is both.
            const bool first = !previous || gaps > 0 || isLabel(previous);
            const bool last = i + 1 == order.size() || order[i + 1] == spacing;
            row->setPosition((first ? FMSettingsButton::kPositionFirst : 0) | (last ? FMSettingsButton::kPositionLast : 0));
        }
        bottom = entry->frame().maxY();
        previous = entry.get();
        gaps = 0;
    }
    categoriesScrollView->setFrame(kit::Rect::make(0, 0, width, height));
    // The extra 100 points keep the version label clear of the rows. If the last row ends at 388,
    // the content is at least 488 high and the label sits at 438 or lower; in a view 700 high it
    // sits at 650.
    const double contentHeight = std::max(height, bottom + 100);
    categoriesScrollView->setContentSize({ width, contentHeight });
    versionLabel->setFrame(kit::Rect::make(5, contentHeight - 50, width - 10, 20));
}

void FMSettings::layoutSubviews()
{
    const double w = bounds().width();
    const double h = bounds().height();
    const double screenWidth = sd().screenWidth();
    scrollView->setFrame(kit::Rect::make(0, 0, w, h));
    scrollView->setContentSize({ pad ? screenWidth : 2 * screenWidth, h });
    // With a page open on the phone, a new width moves the page's left edge, so the offset must
    // follow or parts of two screens would show.
    if (!pad && scrollView->contentOffset().x > 0)
        scrollView->setContentOffset({ w, 0 });
    const double column = pad ? kColumnWidth : screenWidth;
    categoriesPannel->setFrame(kit::Rect::make(0, 0, column, h));
    layoutColumn(column, h);
    if (vSeparator)
        vSeparator->setFrame(kit::Rect::make(kColumnWidth, 0, sd().retinaDisplay() ? 0.5 : 1, h));
    const double pageX = pad ? kColumnWidth : w;
    // Whole points only: a tablet width of 1024 leaves 704 for the page.
    const double pageWidth = std::trunc(pad ? w - kColumnWidth : w);
    for (const auto& [number, view] : pages)
        view->setFrame(kit::Rect::make(pageX, 0, pageWidth, h));
    layoutPages(pageWidth, h);
    if (unlockParentModeView) {
        unlockParentModeView->setFrame(kit::Rect::make(0, 0, w, h));
        unlockParentModeTitle->setFrame(kit::Rect::make(0, 90, w, 25));
        unlockParentModeInstruction->setFrame(kit::Rect::make(0, 130, w, 60));
        unlockParentModeWrongAction->setFrame(kit::Rect::make(0, 220, w, 25));
    }
}

// An unknown number hides all pages, sets `shown` to -1 and returns before anything slides.
void FMSettings::scrollToGroupSection(int number)
{
    // Runs while `shown` still names the old page. Choosing Security again while it is open does
    // not count as leaving, so a lock just switched on is not switched off before a password is
    // entered.
    if (number != shown)
        leaveSecurityPage();
    endEditing();
    for (const auto& [pageNumber, view] : pages)
        view->setAlpha(0);
    auto shownView = page(number);
    shown = shownView ? number : -1;
    if (!shownView)
        return;
    shownView->setAlpha(1);
    if (number == kSecurity)
        securityPageOpened();
    if (!pad) {
        scrollView->setContentOffset({ bounds().width(), 0 }, true);
        if (auto owner = delegate.lock())
            owner->showSettingsBackButton(true);
    }
}

// Only the tablet marks the chosen row, because there the column stays in view beside the page.
void FMSettings::activateCategory(int number)
{
    scrollToGroupSection(number);
    if (!pad)
        return;
    for (const auto& [pageNumber, row] : categoryButtons)
        row->setActive(pageNumber == number);
}

void FMSettings::generalButtonAction()
{
    activateCategory(kGeneral);
    // Choosing General also returns its inner scroller to the first page; an offset of 20 points
    // or less is left as it is.
    if (generalHorizontalScrollView->contentOffset().x > 20)
        kit::View::animate(0.2, [pages = generalHorizontalScrollView] { pages->setContentOffset({ 0, 0 }); });
}

void FMSettings::wifiButtonAction()
{
    activateCategory(kWifi);
}

void FMSettings::helpSupportButtonAction()
{
    activateCategory(kHelp);
    helpScrollView->setContentOffset({ 0, 0 });
}

void FMSettings::securityButtonAction()
{
    activateCategory(kSecurity);
}

void FMSettings::quillonButtonAction()
{
    activateCategory(kQuillon);
}

void FMSettings::aboutButtonAction()
{
    activateCategory(kAbout);
    aboutScrollView->setContentOffset({ 0, 0 });
}

// The owner is asked again at each tap. No owner, no answer, an answer that is not an array or a
// pager that cannot be made all leave the screen unchanged.
void FMSettings::whatsNewButtonAction()
{
    auto owner = delegate.lock();
    if (!owner)
        return;
    auto answers = owner->getCustomValues({ { "whatsNewLastVersion", true } });
    auto data = answers.find("whatsNewLastVersion");
    if (data == answers.end() || !data->second.array())
        return;
    whatsNew = FMWhatsNew::create(bounds(), weakSelf, *data->second.array());
    if (!whatsNew)
        return;
    // Made transparent before it is added, so that it fades in rather than appearing at full
    // strength first.
    whatsNew->setAlpha(0);
    addSubview(whatsNew);
    kit::View::animate(0.2, [pager = whatsNew] { pager->setAlpha(1); });
}

// The reset comes last because it may free the object `pager` refers to; nothing may use the
// reference afterwards.
void FMSettings::whatsNewDidClose(FMWhatsNew& pager)
{
    pager.removeFromSuperview();
    whatsNew.reset();
}

// Goes back one level per call. From an inner page of General, Help or About the first call
// returns to that category's first page, and the next one on the phone slides to the column.
void FMSettings::scrollToMainSettings()
{
    if (shown == kGeneral && generalHorizontalScrollView->contentOffset().x > 100) {
        generalHorizontalScrollView->setContentOffset({ 0, 0 }, true);
        endEditing();
        return;
    }
    // Each scroller is matched with its own page number, so one left scrolled on a hidden page
    // does not use up the call.
    for (auto* pages : { helpScrollView.get(), aboutScrollView.get() }) {
        if (shown == (pages == helpScrollView.get() ? kHelp : kAbout) && pages->contentOffset().x > 100) {
            pages->setContentOffset({ 0, 0 }, true);
            return;
        }
    }
    if (!pad)
        scrollView->setContentOffset({ 0, 0 }, true);
    endEditing();
    if (auto owner = delegate.lock()) {
        owner->showSettingsBackButton(false);
        owner->showSettingsSaveButton(false);
    }
    // `shown` keeps its number after the return to the column, so reopening the same page would
    // not trigger the check in scrollToGroupSection; it has to be made here.
    leaveSecurityPage();
}

void FMSettings::endEditing()
{
    for (const auto& row : rows)
        row->resignResponder();
    // The name template's pieces are no rows: their hidden fields, and with them the keyboard and
    // the tag bar riding on it, end editing with the rest of the screen.
    kit::endEditing(*this, true);
}

// Can be run again whenever the theme changes. Images and fonts are looked up by name and may be
// absent, in which case that part keeps its previous look.
void FMSettings::updateTheme()
{
    const int theme = sd().guiTheme();
    if (auto background = sd().imageNamedCached("fm_background.png"))
        setBackgroundColor(kit::Color::pattern(*background));
    for (const auto& [number, row] : categoryButtons)
        row->updateTheme();
    if (whatsNewButton)
        whatsNewButton->updateTheme();
    for (const auto& row : rows)
        row->updateTheme();
    if (auto font = kit::Font::named("HelveticaNeue-Light", 14))
        versionLabel->setFont(*font);
    versionLabel->setTextColor(kit::Color::rgb255(93, 93, 93));
    if (vSeparator)
        vSeparator->setBackgroundColor(kit::Color::rgb255(188, 187, 193));
    // Themes from 2 upwards use a neutral grey, lower ones a bluish tone.
    const auto textColor = theme >= 2 ? kit::Color::rgb255(125, 125, 125) : kit::Color::rgb255(109, 109, 144);
    for (const auto& title : titles) {
        if (auto font = kit::Font::named("HelveticaNeue", 16))
            title->setFont(*font);
        title->setTextColor(textColor);
    }
    for (const auto& textView : descriptions)
        textView->setTextColor(textColor);
    if (savePasswordButton) {
        if (auto blue = sd().imageNamed("fm_tbarButtonBlue.png"))
            savePasswordButton->setBackgroundImage(blue->stretchable(9, 0), kit::kControlStateNormal);
        savePasswordButton->setTitleColor(sd().actionButtonTitleColor(), kit::kControlStateNormal);
        savePasswordButton->titleLabel().setFont(sd().actionButtonFont());
    }
    if (unlockParentModeView) {
        if (auto background = sd().imageNamedCached("fm_background.png"))
            unlockParentModeView->setBackgroundColor(kit::Color::pattern(*background));
        if (auto font = kit::Font::named("HelveticaNeue", 16)) {
            unlockParentModeTitle->setFont(*font);
            unlockParentModeWrongAction->setFont(*font);
        }
        unlockParentModeTitle->setTextColor(textColor);
        unlockParentModeInstruction->setTextColor(textColor);
        unlockParentModeWrongAction->setTextColor(theme >= 2 ? kit::Color::white() : kit::Color::black());
    }
}

// The value is written before the announcement, so an owner that reads the defaults in
// settingChanged finds the new one. The announcement itself carries no value, and its name is
// passed separately from the defaults key.
void FMSettings::store(const std::string& key, kit::Value value, const std::string& announced)
{
    auto defaults = kit::UserDefaults::standard();
    defaults->setObject(key, std::move(value));
    static_cast<void>(defaults->synchronize()); // a failed write is logged; the value goes with the next one
    announce(announced);
}

void FMSettings::announce(const std::string& name, const kit::Value& data)
{
    if (auto owner = delegate.lock())
        owner->settingChanged(name, data);
}

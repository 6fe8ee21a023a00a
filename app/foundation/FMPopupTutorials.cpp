// The add popup's "Video Tutorials" section: a drawer under the three tiles that opens and closes,
// remembers its state in the user defaults and lists the introduction and the two connection
// tutorials. The first time it is seen open, a bouncing arrow points at the introduction.
#include "app/foundation/FMPopup.h"

#include "app/foundation/CustomButton.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <numbers>

using popup_resources::font;
using popup_resources::text;

namespace {

constexpr double kPanelWidth = 310;
// Both keys name values kept between runs; under a new name the stored state would no longer be
// found.
constexpr const char* kExpandedKey = "connectionTutorialsExpanded";
constexpr const char* kArrowShownKey = "introductionIndicatorShown";

// The three measures that change together when the drawer moves. The popover is 10 wider and 20
// higher than the panel, and the section ends 2 points below the panel's edge: 117 + 35 = 152
// against 150 closed, 299 against 297 open.
struct SectionState {
    kit::Size popover;
    kit::Rect panel;
    kit::Rect section;
};

// The two states are static, so the references handed out stay valid inside animation blocks that
// may run after the caller has returned.
const SectionState& sectionState(bool open)
{
    static const SectionState closed { { 320, 170 }, kit::Rect::make(0, 0, kPanelWidth, 150),
        kit::Rect::make(-3, 117, kPanelWidth + 6, 35) };
    static const SectionState opened { { 320, 317 }, kit::Rect::make(0, 0, kPanelWidth, 297),
        kit::Rect::make(-3, 117, kPanelWidth + 6, 182) };
    return open ? opened : closed;
}

kit::Color sectionGrey()
{
    return kit::Color::white(240.0 / 255);
}

// Writes at once. A failed write is only logged, and the popup carries on.
void storeBool(const char* key, bool value)
{
    auto defaults = kit::UserDefaults::standard();
    defaults->setBool(key, value);
    if (auto written = defaults->synchronize(); !written)
        kit::logWarning("The user defaults could not be written: " + written.error().message);
}

} // namespace

// True once any tutorial has been chosen. In addTutorialRow true gives the light grey look and
// false the one in the theme's colour.
bool FMPopup::isTutorialButtonsBold() const
{
    auto defaults = kit::UserDefaults::standard();
    return defaults->boolForKey("connectionTutorialsShown") || defaults->boolForKey("explainerTutorialsShown");
}

// The pointers are borrowed from the popup and come in the order the rows were added; the list is
// empty when no section was built.
std::vector<kit::Control*> FMPopup::tutorialRows() const
{
    std::vector<kit::Control*> rows;
    for (const auto& row : tutorialButtons)
        rows.push_back(row.get());
    return rows;
}

// Builds the drawer closed, with all its rows in place, and then switches it to the open measures
// without animation if the user left it open last time.
void FMPopup::buildTutorialsSection()
{
    const SectionState& closed = sectionState(false);
    resizePanel(closed.popover, closed.panel.size);

    tutorialsSection = std::make_shared<kit::View>(closed.section);
    // Clipping is what hides the rows while the drawer is closed: it is 35 high then, and the
    // first row starts at 37.
    tutorialsSection->setClipsToBounds(true);
    tutorialsSection->setBackgroundColor(sectionGrey());
    tutorialsSection->layer().setCornerRadius(10);
    panel->addSubview(tutorialsSection);
    // Squares the section's upper corners, so only its lower ones look rounded.
    auto squareTop = std::make_shared<kit::View>(kit::Rect::make(-3, 117, kPanelWidth + 6, 20));
    squareTop->setBackgroundColor(sectionGrey());
    panel->insertSubviewBelow(squareTop, *tutorialsSection);
    auto perforation = std::make_shared<kit::View>(kit::Rect::make(0, 116, kPanelWidth + 4, 1));
    if (auto pattern = FMSDCont::shared().imageNamed("fm_perforacija.png"))
        perforation->setBackgroundColor(kit::Color::pattern(*pattern));
    panel->addSubview(perforation);

    auto arrow = std::make_shared<kit::ImageView>(kit::Rect::make(kPanelWidth - 30, 5, 25, 25));
    arrow->setImage(FMSDCont::shared().imageNamed("fm_expandDownIcon.png"));
    arrow->setContentMode(kit::ContentMode::center);
    expandArrow = arrow;
    tutorialsSection->addSubview(arrow);

    // Added after the arrow and covering it, so a tap on the arrow also lands on this button. The
    // x of 3 makes up for the section starting at -3 in the panel.
    tutorialsHeader = std::make_shared<kit::Button>(kit::Rect::make(3, 1, kPanelWidth, 33));
    tutorialsHeader->addTarget(
        [this](kit::Control&) { expandTutorialsButtonAction(); }, kit::kControlEventTouchUpInside);
    tutorialsSection->addSubview(tutorialsHeader);

    auto header = std::make_shared<kit::Label>(kit::Rect::make(13, 10, kPanelWidth - 35, 15));
    header->setText(text("Video Tutorials"));
    header->setFont(font("HelveticaNeue-Light", 16));
    header->setTextColor(kit::Color::rgb255(155, 154, 161));
    header->setTextAlignment(kit::TextAlignment::left);
    header->setAdjustsFontSizeToFitWidth(true);
    // The label lies over the header button and must let taps through to it.
    header->setUserInteractionEnabled(false);
    tutorialsSection->addSubview(header);

    // Each rule is 2 points above its row: rules at 35, 83 and 131, rows at 37, 85 and 133. Rows
    // are 45 high, so the last ends at 178, inside the open height of 182.
    addSeparator(*tutorialsSection, kit::Rect::make(8, 35, kPanelWidth - 10, 1));
    std::string introduction = text("Introduction to %@");
    // A translation without the placeholder is shown as it stands.
    if (const auto at = introduction.find("%@"); at != std::string::npos)
        introduction.replace(at, 2, FMSDCont::shared().mainApplicationTitle());
    addTutorialRow(37, "fm_introductionIcon.png", introduction, &FMPopup::explainerButtonAction);
    addSeparator(*tutorialsSection, kit::Rect::make(58, 83, kPanelWidth - 60, 1));
    addTutorialRow(85, "fm_appleIcon.png", text("_CONNECT_OSX_"), &FMPopup::macTutorialButtonAction);
    addSeparator(*tutorialsSection, kit::Rect::make(58, 131, kPanelWidth - 60, 1));
    addTutorialRow(133, "fm_windowsIcon.png", text("_CONNECT_WINDOWS_"), &FMPopup::windowsTutorialButtonAction);

    if (kit::UserDefaults::standard()->boolForKey(kExpandedKey)) {
        const SectionState& open = sectionState(true);
        resizePanel(open.popover, open.panel.size);
        expandArrow->setTransform(kit::AffineTransform::makeRotation(std::numbers::pi));
        tutorialsSection->setFrame(open.section);
        // The header's selected state is the record of whether the drawer is open; without this
        // the first tap would try to open it again.
        tutorialsHeader->setSelected(true);
        showIntroductionArrow();
    }
}

void FMPopup::addTutorialRow(double y, const char* icon, const std::string& title, void (FMPopup::*action)())
{
    auto content = std::make_shared<kit::View>(kit::Rect::make(0, 0, kPanelWidth - 10, 45));
    auto image = std::make_shared<kit::ImageView>(kit::Rect::make(5, 0, 45, 45));
    image->setImage(FMSDCont::shared().imageNamed(icon));
    image->setContentMode(kit::ContentMode::center);
    content->addSubview(image);
    auto label = std::make_shared<kit::Label>(kit::Rect::make(55, 13, kPanelWidth - 60, 18));
    label->setText(title);
    label->setTextAlignment(kit::TextAlignment::left);
    label->setAdjustsFontSizeToFitWidth(true);
    // Until the user has chosen a tutorial the rows stand out in the theme's colour.
    if (isTutorialButtonsBold()) {
        label->setFont(font("HelveticaNeue-Light", 14));
        label->setTextColor(kit::Color::white(95.0 / 255));
    } else {
        label->setFont(font("HelveticaNeue", 14));
        label->setTextColor(FMSDCont::shared().defaultThemeColor());
    }
    content->addSubview(label);

    auto row = std::make_shared<CustomButton>(content);
    row->setFrame(kit::Rect::make(3, y, kPanelWidth, 45));
    row->addTarget([this, action](kit::Control&) { (this->*action)(); }, kit::kControlEventTouchUpInside);
    tutorialsSection->addSubview(row);
    tutorialButtons.push_back(std::move(row));
}

// Needs a section built open: buildTutorialsSection calls this when the stored state is open,
// while expandTutorialsButtonAction does not call it.
void FMPopup::showIntroductionArrow()
{
    auto defaults = kit::UserDefaults::standard();
    if (defaults->boolForKey(kArrowShownKey))
        return;
    auto arrow
        = std::make_shared<kit::ImageView>(kit::Rect::make(150, FMSDCont::shared().statusBarHeight() + 220, 25, 16));
    arrow->setImage(FMSDCont::shared().imageNamed("fm_arrowUp2.png"));
    arrow->setContentMode(kit::ContentMode::center);
    arrow->setTransform(kit::AffineTransform::makeRotation(-std::numbers::pi / 2));
    arrow->setAlpha(0);
    // The arrow belongs to the popup itself and not to the panel, so its y is counted from the top
    // of the popup and has to include the status bar.
    addSubview(arrow);
    introductionArrow = arrow;

    if (!arrow->layer().animationForKey("arrowAnimation")) {
        auto bounce = [](double from, double to, double begin) {
            auto move = std::make_shared<kit::BasicAnimation>("position.x");
            move->fromValue = from;
            move->toValue = to;
            move->duration = 0.6;
            move->beginTime = begin;
            move->timingFunction = kit::TimingFunction::easeInEaseOut();
            return move;
        };
        auto group = std::make_shared<kit::AnimationGroup>();
        // The moves run one after the other, 300 to 280 in the first 0.6 s and back in the next
        // 0.6 s. The group lasts 1.2 s to hold both, and it ends where it began, so the repeat
        // shows no jump.
        group->animations = { bounce(300, 280, 0), bounce(280, 300, 0.6) };
        group->duration = 1.2;
        group->repeatCount = kit::Animation::kRepeatForever;
        arrow->layer().addAnimation(group, "arrowAnimation");
    }
    bringSubviewToFront(*arrow);
    kit::View::animate(0.2, 0.5, kit::kViewAnimationOptionTransitionCrossDissolve, [arrow] { arrow->setAlpha(1); });
    // Stored as soon as the arrow is set up, so it does not come back even if the popup closes
    // before the fade-in.
    storeBool(kArrowShownKey, true);
}

// The caller makes sure there is an arrow. Moving the pointer out empties the field at once, so
// closing the drawer again cannot start a second fade; the blocks keep the arrow alive until it is
// removed.
void FMPopup::hideIntroductionArrow()
{
    auto arrow = std::move(introductionArrow);
    kit::View::animate(
        0.2, 0, kit::kViewAnimationOptionTransitionCrossDissolve, [arrow] { arrow->setAlpha(0); },
        [arrow](bool) {
            if (arrow->alpha() == 0)
                arrow->layer().removeAllAnimations();
            arrow->removeFromSuperview();
        });
}

// Turns the drawer over. From closed, opening is true, so the popover goes to 320 by 317, the
// panel to 297 high and the section to 182.
void FMPopup::expandTutorialsButtonAction()
{
    const bool opening = !tutorialsHeader->selected();
    const SectionState& state = sectionState(opening);
    kit::View::animate(0.2, [this, &state, opening] {
        popover->setOrigin(anchor, state.popover, FMSDCont::shared().screenSize());
        panel->setFrame(state.panel);
        expandArrow->setTransform(
            opening ? kit::AffineTransform::makeRotation(std::numbers::pi) : kit::AffineTransform::identity());
        tutorialsSection->setFrame(state.section);
    });
    if (!opening && introductionArrow)
        hideIntroductionArrow();
    tutorialsHeader->setSelected(opening);
    storeBool(kExpandedKey, opening);
}

// The owner may let go of the popup while it is being told, so nothing after report should touch a
// member; storeBool needs only the key. The choice is remembered even when no owner is left to
// hear it.
void FMPopup::reportTutorial(int code, const char* shownKey)
{
    report(code);
    storeBool(shownKey, true);
}

void FMPopup::explainerButtonAction()
{
    reportTutorial(33, "explainerTutorialsShown");
}

// Mac and Windows share one key, so choosing either marks the connection tutorials as seen.
void FMPopup::macTutorialButtonAction()
{
    reportTutorial(31, "connectionTutorialsShown");
}

void FMPopup::windowsTutorialButtonAction()
{
    reportTutorial(32, "connectionTutorialsShown");
}

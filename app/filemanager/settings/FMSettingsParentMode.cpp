/*
 * Puts a cover over the settings that two correct swipes in a row remove. buildParentModeCover
 * creates the view, its labels and one recognizer per direction and finger count; finished swipes
 * arrive in swipeAction, which compares them with the challenge held in direction and numFingers.
 * A right answer advances progress, a wrong one resets it, and both lead to a new challenge until
 * the second right answer stores parentMode as false and fades the cover out.
 */
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Animation.h"

// The cover that hides the settings while parent mode is on, and its swipe challenge: two right
// answers in a row switch parent mode off.

namespace {

// Both draws of a challenge come from this one generator, so reseeding it makes the whole sequence
// of challenges repeatable.
std::mt19937& randomSource()
{
    static std::mt19937 source { std::random_device {}() };
    return source;
}

struct Gesture {
    unsigned direction;
    const char* word;
};

// Indexed by the two lowest bits of a random value.
constexpr Gesture kGestures[] = {
    { kit::kSwipeDirectionUp, "UP" },
    { kit::kSwipeDirectionRight, "RIGHT" },
    { kit::kSwipeDirectionDown, "DOWN" },
    { kit::kSwipeDirectionLeft, "LEFT" },
};

} // namespace

void FMSettings::seedChallengeForTesting(std::uint32_t seed)
{
    randomSource().seed(seed);
}

void FMSettings::buildParentModeCover()
{
    if (!kit::UserDefaults::standard()->boolForKey("parentMode"))
        return;
    unlockParentModeView = std::make_shared<kit::View>();
    unlockParentModeTitle = std::make_shared<kit::Label>();
    unlockParentModeTitle->setText(popup_resources::text("To disable parent mode:"));
    unlockParentModeInstruction = std::make_shared<kit::TextView>();
    unlockParentModeInstruction->setEditable(false);
    unlockParentModeInstruction->setBackgroundColor(kit::Color::clear());
    unlockParentModeWrongAction = std::make_shared<kit::Label>();
    unlockParentModeWrongAction->setText("1/2");
    for (const auto& label : { unlockParentModeTitle, unlockParentModeWrongAction }) {
        label->setTextAlignment(kit::TextAlignment::center);
        label->setBackgroundColor(kit::Color::clear());
    }
    unlockParentModeInstruction->setTextAlignment(kit::TextAlignment::center);
    unlockParentModeView->addSubview(unlockParentModeTitle);
    unlockParentModeView->addSubview(unlockParentModeInstruction);
    unlockParentModeView->addSubview(unlockParentModeWrongAction);
    for (const auto& gesture : { kGestures[0], kGestures[1], kGestures[2], kGestures[3] }) {
        // Challenges ask for two or three fingers only; one and four are recognized too, so that
        // such swipes count as wrong answers instead of going unnoticed. That makes 4 x 4 = 16
        // recognizers.
        for (int touches = 1; touches <= 4; ++touches) {
            // This object holds the cover and the cover holds the recognizers, so a strong capture
            // would close a cycle.
            auto recognizer = std::make_shared<kit::SwipeGestureRecognizer>([weak = weakSelf](kit::GestureRecognizer& fired) {
                if (auto self = weak.lock())
                    self->swipeAction(static_cast<kit::SwipeGestureRecognizer&>(fired));
            });
            recognizer->setDirection(gesture.direction);
            recognizer->setNumberOfTouchesRequired(touches);
            unlockParentModeView->addGestureRecognizer(recognizer);
        }
    }
    // Writes into unlockParentModeInstruction, so that view has to exist by now.
    generateUnlockParentModeSection();
    progress = 0;
    addSubview(unlockParentModeView);
}

void FMSettings::generateUnlockParentModeSection()
{
    // The mask keeps the index within the four entries: a draw of 6 gives 6 & 3 = 2, DOWN.
    const auto& gesture = kGestures[randomSource()() & 3u];
    direction = gesture.direction;
    numFingers = 2 + static_cast<int>(randomSource()() & 1u);
    unlockParentModeInstruction->setText(kit::format(popup_resources::text("Swipe %1$@ with %2$@ fingers"),
        popup_resources::text(gesture.word), popup_resources::text(numFingers == 2 ? "TWO" : "THREE")));
}

void FMSettings::swipeAction(kit::SwipeGestureRecognizer& recognizer)
{
    // unlocking drops swipes made during the fade, which would otherwise store the setting and
    // start the animation again.
    if (unlocking || recognizer.state() != kit::GestureRecognizerState::ended)
        return;
    if (recognizer.direction() == direction && recognizer.numberOfTouchesRequired() == numFingers)
        correctSwipeAction();
    else
        wrongSwipeAction();
}

void FMSettings::correctSwipeAction()
{
    // The first right answer sees 0 and moves on to step two; the second sees 1 and falls through
    // to the unlock.
    if (progress++ == 0) {
        unlockParentModeWrongAction->setText(kit::format("%d/2", 2));
        generateUnlockParentModeSection();
        return;
    }
    unlocking = true;
    parentModeButton->setSelected(false);
    // Told as the switch tells it, so sharing starts again when the Wi-Fi drive is on.
    store("parentMode", kit::Value(false), "parentMode");
    kit::View::animate(
        0.3, [cover = unlockParentModeView] { cover->setAlpha(0); },
        [weak = weakSelf](bool) {
            // The settings may be gone by the time the fade ends, or the cover already released.
            auto self = weak.lock();
            if (!self || !self->unlockParentModeView)
                return;
            self->unlockParentModeView->removeFromSuperview();
            self->unlockParentModeView.reset();
            self->unlockParentModeTitle.reset();
            self->unlockParentModeInstruction.reset();
            self->unlockParentModeWrongAction.reset();
        });
}

void FMSettings::wrongSwipeAction()
{
    // A mistake also discards an earlier right answer: after right, wrong, right, one more is
    // still needed.
    progress = 0;
    unlockParentModeWrongAction->setText(popup_resources::text("Incorrect action please try again"));
    generateUnlockParentModeSection();
}

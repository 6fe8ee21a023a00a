/*
 * Checks how the setup assistant moves through its pages and where its scroll strip stands. Each
 * test adds recording pages to an assistant, shows it on a stage, ends a page with finish() and
 * advances the clock before it reads offsets and counters. Swipes are sent as well, to show that
 * they leave the strip where it is.
 */
#include "app/filemanager/onboarding/SetupAssistant.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/onboarding/OnboardingStage.h"

#include <gtest/gtest.h>

namespace {

// A page that counts its activations and finishes when told.
class RecordingPage final : public SetupView {
public:
    using SetupView::SetupView;
    void activate() override { ++activations; }
    // Calls endSetupView() from outside the page, so a test can end any page at any moment, even
    // one that has ended before.
    void finish() { endSetupView(); }
    int activations = 0;
};

class CountingAssistantDelegate final : public SetupAssistantDelegate {
public:
    void setupAssistantWillEnd() override { ++ended; }
    int ended = 0;
};

TEST(SetupAssistant, PagesMoveOnOnlyByFinishingAndTheLastOneEndsTheAssistant)
{
    test::OnboardingStage stage("iphone-se");
    auto delegate = std::make_shared<CountingAssistantDelegate>();
    auto assistant = SetupAssistant::create(kit::Device::screenBounds(), delegate);
    std::vector<std::shared_ptr<RecordingPage>> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(std::make_shared<RecordingPage>());
        pages.back()->setBackgroundColor(kit::Color::white(0.2 * i));
        assistant->addSetupView(pages.back());
    }
    stage.show(assistant);
    auto activations = [&pages] {
        return std::vector<int> { pages[0]->activations, pages[1]->activations, pages[2]->activations };
    };
    const double width = kit::Device::screenSize().width;

    // A swipe to the left would bring in the second page if the strip followed the finger. No page
    // counts an activation yet, not even the first, which is already on screen.
    stage.host().swipe({ 300, 300 }, { 20, 300 });
    stage.host().advance(1);
    EXPECT_EQ(assistant->scrollView().contentOffset().x, 0);
    EXPECT_EQ(activations(), (std::vector<int> { 0, 0, 0 }));

    struct Step {
        int finishing;
        std::vector<int> activations;
        double offset;
        int ended;
    };
    // The steps run in order on one assistant. Ending page 0 activates page 1 and puts the strip
    // at one width; ending page 1 activates page 2 at two widths.
    const Step steps[] = {
        { 0, { 0, 1, 0 }, width, 0 }, { 1, { 0, 1, 1 }, 2 * width, 0 },
        { 2, { 0, 1, 1 }, 2 * width, 1 }, // the last page ends the assistant; the strip stays
        { 2, { 0, 1, 1 }, 2 * width, 1 }, // and a second end changes nothing
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.finishing);
        pages[static_cast<std::size_t>(step.finishing)]->finish();
        stage.host().advance(1);
        EXPECT_EQ(activations(), step.activations);
        EXPECT_EQ(assistant->scrollView().contentOffset().x, step.offset);
        EXPECT_EQ(delegate->ended, step.ended);
        stage.host().swipe({ 20, 300 }, { 300, 300 });
        stage.host().advance(1);
        EXPECT_EQ(assistant->scrollView().contentOffset().x, step.offset);
    }
}

TEST(SetupAssistant, ATurnKeepsTheCurrentPageOnScreen)
{
    test::OnboardingStage stage("iphone-8-plus");
    auto assistant = SetupAssistant::create(kit::Device::screenBounds(), {});
    auto first = std::make_shared<RecordingPage>();
    auto second = std::make_shared<RecordingPage>();
    assistant->addSetupView(first);
    assistant->addSetupView(second);
    stage.show(assistant);
    first->finish();
    stage.host().advance(1);

    stage.turn(kit::kDeviceOrientationLandscapeLeft);
    const kit::Size size = kit::Device::screenSize();
    // If the screen stayed upright, the checks below could pass without the strip having been laid
    // out again.
    ASSERT_GT(size.width, size.height);
    // With a landscape screen of 736 by 414, the second page starts at 736 and the two pages make
    // a strip of 1472 by 414.
    EXPECT_EQ(assistant->scrollView().contentOffset().x, size.width);
    EXPECT_EQ(second->frame(), kit::Rect::make(size.width, 0, size.width, size.height));
    EXPECT_EQ(assistant->scrollView().contentSize(), (kit::Size { 2 * size.width, size.height }));
}

} // namespace

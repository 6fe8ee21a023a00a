#pragma once

#include "app/filemanager/onboarding/SetupView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The animated introduction, the last page of the setup assistant: three pages the user swipes
// through. On the room page touch marks and a dimension line appear on a photo, a keypad types
// 3, 0 and 6 into it, and three more dimensions fade in; on the box page a tool is picked and an
// area label settles on a box; the share page ends the assistant with "Get started".
//
// A page's timeline starts 1 s after the page is activated (a swipe coming to rest on it, or the
// assistant turning to this view for the room page). Each timeline runs at most once at a time: its
// flag stays set for 6 s (room) or 4 s (box) from its start and guards a second start; returning
// to a page within 1 s of leaving it replaces the pending start. Leaving a page stops nothing.
// The timelines are delayed calls and view animations that hold the page until they have run; a
// step that follows an animation runs when it ends, finished or not.
// Thread: main.
class IntroView final : public SetupView, public kit::ScrollViewDelegate {
public:
    static std::shared_ptr<IntroView> create(kit::Rect frame);
    explicit IntroView(kit::Rect frame);

    void activate() override;
    // Starts the timeline of page 0 (room) or 1 (box) a second from now; other pages start nothing.
    void activatePage(std::int64_t page);
    void showRoom();
    void showBox();
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;
    void doneButtonAction();
    void layoutSubviews() override;

    std::int64_t currentActivePage() const { return activePage; }
    bool roomAnimationInProgress() const { return roomRunning; }
    bool boxAnimationInProgress() const { return boxRunning; }
    kit::ScrollView& scrollView() { return *scroll; }
    kit::PageControl& pageControl() { return *dots; }
    kit::ImageView& roomImage() { return *room; }
    kit::ImageView& arrowImage() { return *arrow; }
    // The picture the dimension line shows now, by file name.
    const std::string& arrowImageName() const { return arrowName; }
    kit::ImageView& touch1Image() { return *touch1; }
    kit::ImageView& touch2Image() { return *touch2; }
    kit::View& keyboard() { return *keypad; }
    kit::Label& keyboardButton(int digit) { return *keys.at(static_cast<std::size_t>(digit)); }
    kit::ImageView& arrow160Image() { return *arrow160; }
    kit::ImageView& arrow215Image() { return *arrow215; }
    kit::ImageView& angleImage() { return *angle; }
    kit::ImageView& boxImage() { return *box; }
    kit::ImageView& boxAreaImage() { return *boxArea; }
    const std::string& boxAreaImageName() const { return boxAreaName; }
    kit::ImageView& toolsSelectedImage() { return *toolsSelected; }
    kit::ImageView& boxToolTouchImage() { return *boxToolTouch; }
    kit::ImageView& boxTouch1Image() { return *boxTouch1; }
    kit::ImageView& boxTouch2Image() { return *boxTouch2; }
    kit::ImageView& shareImage() { return *share; }
    kit::Button& doneButton() { return *done; }

private:
    // The dark grey of a key at rest.
    static kit::Color keyColor();
    void buildRoom();
    void buildBox();
    void buildShare();
    void layoutRoom(double width, double height, double scale);
    void layoutBox(double width, double height, double scale);
    void setArrowPicture(const char* name);
    void setBoxAreaPicture(const char* name);
    // Lights a key in the accent colour for half a second; `then` runs once it is dark again.
    void flashKey(int digit, std::function<void()> then = {});
    // Runs `step` after `seconds`, holding the page until it has run.
    void after(double seconds, std::function<void(IntroView&)> step);

    std::shared_ptr<kit::ScrollView> scroll = std::make_shared<kit::ScrollView>();
    std::shared_ptr<kit::View> roomPannel = std::make_shared<kit::View>();
    std::shared_ptr<kit::ImageView> room = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> touch1 = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> touch2 = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> arrow = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> arrow160 = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> arrow215 = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> angle = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::View> keypad = std::make_shared<kit::View>();
    std::array<std::shared_ptr<kit::Label>, 10> keys;
    bool roomRunning = false;
    std::shared_ptr<kit::Label> roomLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::View> boxPannel = std::make_shared<kit::View>();
    std::shared_ptr<kit::ImageView> box = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> boxToolTouch = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> boxTouch1 = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> boxTouch2 = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> boxArea = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> tools = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> toolsSelected = std::make_shared<kit::ImageView>();
    bool boxRunning = false;
    std::shared_ptr<kit::Label> boxLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::View> sharePannel = std::make_shared<kit::View>();
    std::shared_ptr<kit::ImageView> share = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Label> shareLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Button> done = std::make_shared<kit::Button>();
    std::int64_t activePage = -1;
    std::shared_ptr<kit::PageControl> dots = std::make_shared<kit::PageControl>();
    std::string arrowName;
    std::string boxAreaName;
    kit::DispatchToken pendingRoom;
    kit::DispatchToken pendingBox;
};

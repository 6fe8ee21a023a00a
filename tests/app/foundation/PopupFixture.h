/*
 * Gives popup tests a screen, reset process values and an owner that writes down what popups
 * report. SetUp starts the host, and show() adds a popup to the root view and runs posted work
 * before handing it back. Tests then tap through the helpers, move the clock themselves and read
 * the owner's events as plain strings.
 */
#pragma once

#include "app/foundation/FMSDCont.h"
#include "app/foundation/QLPopup.h"
#include "kit/host/TestHost.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Stands in for the screens that own popups: records every report in order.
class RecordingOwner final : public QLPopupDelegate {
public:
    void fmPopupDidDismissWithButton(FMPopup&, int button) override
    {
        events.push_back("code " + std::to_string(button));
        // The event is stored before the hook runs, so a hook can already find it in events.
        if (onCode)
            onCode(button);
    }
    bool isEditingLocked() override
    {
        // Counted so that a test can tell whether the owner was consulted at all, not just what it
        // answered.
        ++lockQuestions;
        return locked;
    }
    void pushExportSelection(int mask) override { events.push_back("mask " + std::to_string(mask)); }
    void deleteObject() override { events.push_back("delete"); }

    std::vector<std::string> events;
    std::function<void(int)> onCode;
    bool locked = false;
    int lockQuestions = 0;
};

// A 320 x 568 phone screen under the test host on the manual clock, in its own home, with a
// recording owner; popups are shown in `root`.
class PopupTest : public testing::Test {
protected:
    void SetUp() override { start("iphone-se"); }

    void start(const std::string& profile)
    {
        host = std::make_unique<kit::TestHost>(profile);
        // Process-wide values would carry over from an earlier test, so they are reset before
        // theme 1 is chosen.
        FMSDCont::resetProcessValuesForTesting();
        FMSDCont::shared().setGUITheme(1);
        root = std::make_shared<kit::View>();
        host->show(root);
    }

    template <typename Popup> std::shared_ptr<Popup> show(std::shared_ptr<Popup> popup)
    {
        root->addSubview(popup);
        host->runPostedWork();
        return popup;
    }

    std::shared_ptr<FMPopup> fmPopup(int type, FMPopup::CustomData data = std::nullopt, kit::Point anchor = { 10, 55 })
    {
        return show(FMPopup::create(anchor, true, type, std::move(data), owner));
    }

    std::shared_ptr<QLPopup> qlPopup(
        int type, FMPopup::CustomData data = std::nullopt, kit::Point anchor = { 160, 500 })
    {
        return show(QLPopup::create(anchor, false, type, std::move(data), owner));
    }

    // A missing tile fails the test but ASSERT_TRUE leaves only this helper, so the caller carries
    // on without the tap.
    void tapTile(FMPopup& popup, const char* name)
    {
        auto tile = popup.tile(name);
        ASSERT_TRUE(tile) << name;
        host->tap(*tile);
    }

    // A finger down and up at once, so the clock stays where it is.
    void instantTap(const kit::View& view)
    {
        const kit::Rect frame = view.convertRectToView(view.bounds(), nullptr);
        const kit::Point middle { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
        host->touch({ { 1, kit::TouchPhase::began, middle } });
        host->touch({ { 1, kit::TouchPhase::ended, middle } });
    }

    bool shown(const kit::View& view) const { return view.superview() != nullptr; }

    // Members are destroyed in reverse order: the root view goes before the host, and the home
    // outlasts both.
    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<kit::View> root;
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
};

#pragma once

#include "kit/host/TestHost.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace test {

// A screen for the sharing panels to appear over: a root controller in the test host's window
// with a "Share" button-like view near the top right, the rectangle tablets show panels beside.
// The outbox, drafts and print folders lie in a temporary home.
class SharingStage {
public:
    explicit SharingStage(const std::string& device = "iphone-8")
        : host(device)
    {
        host.show(std::make_shared<kit::View>());
        root->view()->setBackgroundColor(kit::Color::rgb255(236, 239, 244));
        auto shareButton = std::make_shared<kit::Label>(shareRect());
        shareButton->setText("Share");
        shareButton->setTextAlignment(kit::TextAlignment::center);
        shareButton->setTextColor(kit::Color::rgb255(0, 122, 255));
        root->view()->addSubview(shareButton);
        share = shareButton;
        kit::ViewController::setRootViewController(host.window(), root);
    }

    kit::Rect shareRect() const
    {
        const double width = kit::Device::screenBounds().width();
        return kit::Rect::make(width - 90, 30, 80, 40);
    }

    // The names of the files in the folder, sorted; none when it does not exist.
    static std::vector<std::string> fileNames(const std::filesystem::path& folder)
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.insert(entry.path().filename().string());
        return { names.begin(), names.end() };
    }

    // Keeps a picture of the screen as it is now.
    void keepScreen(const std::string& name)
    {
        const auto png = host.screenshot();
        ASSERT_TRUE(png) << png.error().message;
        keepArtefact(*png, name.c_str());
    }

    TempHome home;
    std::filesystem::path outbox = home.path() / "Outbox";
    kit::TestHost host;
    std::shared_ptr<kit::ViewController> root = std::make_shared<kit::ViewController>();
    std::shared_ptr<kit::View> share;
};

} // namespace test

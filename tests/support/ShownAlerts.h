#pragma once

#include "kit/ui/AlertView.h"
#include "kit/ui/Window.h"

#include <memory>
#include <vector>

namespace test {

// The alerts on screen: each stands on its shade, a subview of the window.
inline std::vector<std::shared_ptr<kit::AlertView>> shownAlerts(const kit::Window& window)
{
    std::vector<std::shared_ptr<kit::AlertView>> shown;
    for (const auto& shade : window.subviews())
        for (const auto& view : shade->subviews())
            if (auto alert = std::dynamic_pointer_cast<kit::AlertView>(view))
                shown.push_back(alert);
    return shown;
}

} // namespace test

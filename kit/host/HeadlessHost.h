#pragma once

#include "kit/host/HostLoop.h"

namespace kit {

// Runs the application and its run loop without a window: for machines without a display and
// for `--headless`. Windows are laid out on every frame but never drawn. The application's own
// options in the launch options carry "--headless" (true), so it knows no one sees its screens.
// Thread: main.
class HeadlessHost final {
public:
    static int run(std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options);
};

} // namespace kit

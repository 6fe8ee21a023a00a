#pragma once

#include "kit/ui/Pasteboard.h"

namespace kit {

// The desktop clipboard through SDL, which needs its video subsystem initialised.
class SdlClipboard final : public DesktopClipboard {
public:
    std::string text() override;
    void setText(const std::string& text) override;
};

} // namespace kit

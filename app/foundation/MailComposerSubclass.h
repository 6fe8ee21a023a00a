#pragma once

#include "kit/devices/MailComposer.h"
#include "kit/ui/Device.h"

// The mail composer the editor shows on tablets: it turns with the device to every orientation
// and is first shown in landscape.
// Thread: main.
class MailComposerSubclass final : public kit::MailComposer {
public:
    bool shouldAutorotate() const override { return true; }
    bool shouldAutorotateToInterfaceOrientation(int /*orientation*/) const { return true; }
    unsigned supportedInterfaceOrientations() const override { return kit::kInterfaceOrientationMaskAll; }
    // Landscape with the home button on the right, numbered 4 as the platform does.
    int preferredInterfaceOrientationForPresentation() const override { return 4; }
};

#pragma once

#include "app/foundation/FMSDCont.h"

// The class-level services as the photo library picker asks them: the same as `FMSDCont` except the
// orientation, which the picker remembers on its own (a device orientation, 0 until set) and takes
// from the window it is shown in: the interface orientation, so a phone turned while the file manager
// stays upright lays the picker out upright. Inherited operations asked of `PhotoLibSDCont`
// (`screenRect`, `keyboardHeight`) use its `landscape`.
// Thread: main for `landscape` and what uses it; any for the rest.
class PhotoLibSDCont final : public FMSDCont {
public:
    static PhotoLibSDCont& shared();

    using FMSDCont::screenHeight;
    using FMSDCont::screenWidth;

    // The interface orientation is remembered and used. Landscape is 3 or 4.
    bool landscape() override;
    int orientation() override;
    void setLastOrientation(int orientation) override;
    double screenWidth() override;
    double screenHeight() override;

    // The picker's title bar: 54 on a tablet, 50 on a phone.
    double topToolbarHeight();

private:
    PhotoLibSDCont() = default;
};

#pragma once

#include "app/foundation/FMSDCont.h"

// The class-level services as the camera view and the newsletter sign-up view ask them: the same as
// `FMSDCont` except the orientation, which `SDCont` remembers on its own and which follows the
// device whatever orientations the file manager screen supports. Inherited operations asked of
// `SDCont` (such as `homeButtonBarHeight`) use its `landscape`.
// Thread: main for `landscape` and what uses it; any for the rest.
class SDCont : public FMSDCont {
public:
    static SDCont& shared();

    using FMSDCont::screenHeight;
    using FMSDCont::screenWidth;

    bool landscape() override;
    int orientation() override;
    double screenWidth() override;
    double screenHeight() override;

protected:
    SDCont() = default;
};

// The camera's views reach their services as `sd()`, with `using camera_services::sd;`.
namespace camera_services {
inline SDCont& sd()
{
    return SDCont::shared();
}
}

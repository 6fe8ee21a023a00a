/*
 * Passes the panel's picture and orientation calls on to FMSDCont's shared object, but with a
 * theme number kept here.
 */
#include "app/filemanager/onboarding/BrivolaSDCont.h"

#include "app/filemanager/onboarding/BrivolaProtocol.h"
#include "app/foundation/FMSDCont.h"

namespace {

int panelTheme = 1;

} // namespace

std::string BrivolaSDCont::deviceName()
{
    // A local static is initialized once, even when several threads arrive together; later calls
    // copy the kept name.
    static const std::string name = brivola::marketingName(FMSDCont::shared().machine());
    return name;
}

int BrivolaSDCont::guiTheme()
{
    return panelTheme;
}

void BrivolaSDCont::setGUITheme(int theme)
{
    panelTheme = theme;
}

std::optional<kit::Image> BrivolaSDCont::imageNamed(std::string_view name)
{
    return FMSDCont::shared().imageNamed(name, panelTheme);
}

void BrivolaSDCont::setLastOrientation(int orientation)
{
    FMSDCont::shared().setLastOrientation(orientation);
}

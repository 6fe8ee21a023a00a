/*
 * Holds the single menu controller, built on the first call.
 */
#include "kit/ui/MenuController.h"

namespace kit {

MenuController& MenuController::shared()
{
    static MenuController controller;
    return controller;
}

} // namespace kit

/*
 * Runs the recorded member, keeping its target alive during the call.
 */
#include "app/editor/MOTargetSelectorPair.h"

void MOTargetSelectorPair::perform() const
{
    if (const auto self = targetRef.lock())
        call(self.get(), sender);
}

#include "app/filemanager/onboarding/SetupView.h"

void SetupView::endSetupView()
{
    auto keepAlive = shared_from_this(); // the delegate may end the assistant that holds this page
    if (auto owner = delegate.lock())
        owner->setupViewWillEnd();
}

/*
 * Replaces the scroll views' process-wide touch rule with one that asks item views whether they
 * are being dragged.
 */
#include "app/filemanager/browser/ItemTouchPolicy.h"

#include "app/filemanager/browser/ZEBView.h"
#include "kit/ui/ScrollView.h"

void installItemTouchPolicy()
{
    kit::ScrollView::setContentTouchPolicy([](const kit::View& view) {
        if (const auto* item = dynamic_cast<const ZEBView*>(&view))
            return !item->dragging();
        return kit::ScrollView::defaultContentTouchRule(view);
    });
}

/*
 * Shows the members panel of a shared folder below the tool bar and puts the tool bar right when
 * the panel goes. Opening switches the tool bar state, adds the panel transparent and fades it in;
 * closing fades it out, and only the end of that fade clears the pointer. Until then the panel
 * counts as open. The panel's requests for the catalogue, the cloud client and share marks are
 * passed on to the screen, whose own methods for these panels are also defined here.
 */
#include "app/filemanager/screen/FileManagerCloudPanels.h"

#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/browser/FMRenameItemView.h"
#include "app/filemanager/cloudpanels/FMKoofrShareView.h"
#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/filemanager/screen/FileManagerRename.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"

namespace {

using fm_services::sd;

} // namespace

ScreenCloudPanels::ScreenCloudPanels(FileManagerViewController& screen)
    : screen(screen)
{
}

FMXml& ScreenCloudPanels::getXMLTree()
{
    return screen.getXMLTree();
}

void ScreenCloudPanels::folderSharedByMe(int folderKey, bool shared)
{
    screen.cloudSide().setFolderSharedByMe(folderKey, shared);
}

std::shared_ptr<KoofrManager> ScreenCloudPanels::getKoofrManager()
{
    return screen.cloudSynchroniser().getKoofrManager();
}

kit::Rect ScreenCloudPanels::panelFrame() const
{
    // The panel takes what the two bars leave. With a tool bar of 44, a status bar of 20 and a
    // screen height of 768, it starts at 64 and is 704 high.
    const double top = sd().toolbarHeight() + sd().statusBarHeight();
    return kit::Rect::make(0, top, sd().screenWidth(), sd().screenHeight() - top);
}

void ScreenCloudPanels::place()
{
    if (panel)
        panel->setFrame(panelFrame());
}

bool ScreenCloudPanels::openKoofrShareViewForItem(ZEBItemView& item)
{
    // Also refuses while an earlier panel is still fading out, since the pointer is cleared only
    // after the fade.
    if (panel)
        return false;
    screen.toolbar().setState(FMToolbar::kMembers);
    panel = FMKoofrShareView::initWithFrame(
        panelFrame(), std::static_pointer_cast<ZEBItemView>(item.shared_from_this()), weak_from_this());
    panel->setAlpha(0);
    screen.addSubview(panel);
    // The block captures its own copy of the pointer, so the view outlives the animation whatever
    // happens to the member.
    kit::View::animate(kFadeDuration, [shown = panel] { shown->setAlpha(1); });
    return true;
}

void ScreenCloudPanels::closeKoofrShareView()
{
    if (!panel)
        return;
    auto closing = panel;
    closing->prepareToClose();
    // The fade can outlast this object, so its end is tied to a weak pointer. The view itself is
    // held strongly and is removed from the screen in either case.
    std::weak_ptr<ScreenCloudPanels> weak = weak_from_this();
    kit::View::animate(
        kFadeDuration, [closing] { closing->setAlpha(0); },
        [weak, closing](bool) {
            auto self = weak.lock();
            closing->removeFromSuperview();
            // Only the panel that was closing may be cleared; if the member holds another one by
            // now, the tool bar is left to it.
            if (!self || self->panel != closing)
                return;
            // The pointer is cleared first, so the rename panel finds no members panel open when
            // it is told.
            self->panel.reset();
            self->screen.restoreToolbarAfterPanel();
            if (const auto& rename = self->screen.renameHandling().renameView())
                rename->shareViewClosed();
        });
}

void FileManagerViewController::restoreToolbarAfterPanel()
{
    // A rename panel was open beneath the members panel, so the tool bar steps back to the state
    // it had before. Without one, the state is worked out afresh from the files pane.
    if (renameHandling().renameView())
        toolbar().setStateToPrevious();
    else
        showBrowsingToolbar();
}

void FileManagerViewController::showBrowsingToolbar()
{
    // While the files wobble the tool bar belongs to editing, with its own title, so the folder
    // title must not be shown over it.
    if (filesWobbling()) {
        toolbar().setState(FMToolbar::kEdit);
        updateToolbarTitle();
        return;
    }
    toolbar().setState(FMToolbar::kNormal);
    showFolderTitle();
}

ScreenCloudPanels& FileManagerViewController::cloudPanels()
{
    // Created on first use through a shared pointer, which the weak pointers for the panel and its
    // fade depend on.
    if (!panels)
        panels = std::make_shared<ScreenCloudPanels>(*this);
    return *panels;
}

bool FileManagerViewController::openKoofrShareViewForItem(ZEBItemView& item)
{
    return cloudPanels().openKoofrShareViewForItem(item);
}

void FileManagerViewController::closeKoofrShareView()
{
    cloudPanels().closeKoofrShareView();
}

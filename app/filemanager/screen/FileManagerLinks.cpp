/*
 * Opens a panel with the links of one document or folder over the file manager screen, and fades
 * it out again. The screen creates a ScreenLinkSide on the first request; that object checks the
 * item, gathers its path and links, switches the tool bar and adds the panel. The screen's
 * linksPanel() is the shared state: while it is filled another opening is refused, and it is
 * emptied only once the closing fade has ended. The panel is handed a weak pointer to this object,
 * through which it can ask for the cloud client and for composers to be shown.
 */
#include "app/filemanager/screen/FileManagerLinks.h"

#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerRename.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"

namespace {

constexpr const char* kSharedRoot = "Shared";

} // namespace

ScreenLinkSide::ScreenLinkSide(FileManagerViewController& screen)
    : screen(screen)
{
}

kit::Rect ScreenLinkSide::panelFrame() const
{
    auto& sd = FMSDCont::shared();
    const double top = sd.toolbarHeight() + sd.statusBarHeight();
    return kit::Rect::make(0, top, sd.screenWidth(), sd.screenHeight() - top);
}

// A document's path is built from the open folder, so with none open there is no path. A folder is
// looked up by its own key.
std::optional<std::string> ScreenLinkSide::localPathOf(ZEBItemView& item) const
{
    const auto& xml = screen.getXMLTree();
    if (auto* file = dynamic_cast<FMFileView*>(&item))
        return screen.folder() ? xml.getFullPath(static_cast<int>(screen.folder()->xmlKey()), file->filePath())
                               : std::nullopt;
    return xml.getFolderPath(static_cast<int>(item.xmlKey()));
}

// Every refusal comes before the first visible change, so a false result leaves the tool bar and
// the screen as they were.
bool ScreenLinkSide::openKoofrLinksViewForItem(ZEBItemView& item)
{
    const auto& open = screen.folder();
    if (!open || screen.linksPanel())
        return false;
    const auto& xml = screen.getXMLTree();
    const int openKey = static_cast<int>(open->xmlKey());
    // A root folder is its own root; for a deeper one the catalogue finds the root above it. The
    // title must match exactly, including case.
    const CatalogueElement* root = open->isRoot() ? xml.getFolderByKey(openKey) : xml.getRootForFolderWithKey(openKey);
    if (root && root->attribute("title") == kSharedRoot)
        return false;
    const auto path = localPathOf(item);
    if (!path)
        return false;

    screen.toolbar().setState(FMToolbar::kLinks);
    auto& sync = screen.cloudSynchroniser();
    // No links is not a failure: the panel then opens with an empty set.
    std::optional<KoofrManager::Links> links;
    if (auto* file = dynamic_cast<FMFileView*>(&item))
        links = sync.linksForItem(file->record(), openKey);
    else if (auto* folder = dynamic_cast<FMFolderView*>(&item))
        links = sync.linksForItem(folder->record());

    auto panel = FMKoofrLinkView::create(panelFrame(), std::static_pointer_cast<ZEBItemView>(item.shared_from_this()),
        links.value_or(KoofrManager::Links {}), *path, weak_from_this());
    screen.linksPanel() = panel;
    // Made transparent before it joins the screen, so the fade starts from nothing rather than
    // from a flash of the full panel.
    panel->setAlpha(0);
    screen.addSubview(panel);
    kit::View::animate(kFadeDuration, [panel] { panel->setAlpha(1); });
    return true;
}

void ScreenLinkSide::closeKoofrLinksView()
{
    const auto panel = screen.linksPanel();
    if (!panel)
        return;
    // The fade may outlast this object, so its end holds it weakly, while the panel is held
    // strongly until it has been removed.
    std::weak_ptr<ScreenLinkSide> weak = weak_from_this();
    kit::View::animate(
        kFadeDuration, [panel] { panel->setAlpha(0); },
        [weak, panel](bool) {
            const auto side = weak.lock();
            // Two closings during one fade each arrive here. The first empties the slot; the
            // second finds another value there and does nothing, so the tool bar is handed back
            // once.
            if (!side || side->screen.linksPanel() != panel)
                return;
            panel->removeFromSuperview();
            // Emptied before the tool bar and the rename view are told, so both already find the
            // panel gone.
            side->screen.linksPanel().reset();
            side->screen.restoreToolbarAfterPanel();
            if (const auto& rename = side->screen.renameHandling().renameView())
                rename->linksViewClosed();
        });
}

std::shared_ptr<KoofrManager> ScreenLinkSide::getKoofrManager()
{
    return screen.cloudSynchroniser().getKoofrManager();
}

void ScreenLinkSide::presentViewController(std::shared_ptr<kit::ViewController> composer, bool animated)
{
    screen.presentViewController(std::move(composer), animated);
}

void ScreenLinkSide::dismissViewController(const std::shared_ptr<kit::ViewController>& composer, bool animated)
{
    // The composer usually leaves by itself before it reports; only one still shown is dismissed.
    if (composer && screen.presentedViewController() == composer)
        screen.dismissViewController(animated);
}

bool FileManagerViewController::openKoofrLinksViewForItem(ZEBItemView& item)
{
    // Made through make_shared because weak_from_this yields a usable pointer only for an object
    // owned that way.
    if (!linkSide)
        linkSide = std::make_shared<ScreenLinkSide>(*this);
    return linkSide->openKoofrLinksViewForItem(item);
}

void FileManagerViewController::closeKoofrLinksView()
{
    if (linkSide)
        linkSide->closeKoofrLinksView();
}

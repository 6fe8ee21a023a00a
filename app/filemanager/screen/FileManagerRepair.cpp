// The file manager screen's catalogue repair: the disk read in the background, the findings applied
// by the library as its upkeep, the screen covered until the user is told it is done.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "app/library/CatalogueRepair.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"

namespace {

// The repair waits this long before it ends, so its overlay never just flickers.
constexpr double kRepairPause = 1.0;
constexpr double kLabelHeight = 70;

using fm_services::sd;

// Covers the screen and takes every touch while the repair runs.
std::shared_ptr<kit::View> makeRepairOverlay()
{
    const kit::Rect screen = sd().screenRect();
    auto overlay = std::make_shared<kit::View>(screen);
    overlay->setBackgroundColor(kit::Color::black().withAlpha(0.8));
    auto label = std::make_shared<kit::Label>(
        kit::Rect::make(0, (screen.size.height - kLabelHeight) / 2, screen.size.width, kLabelHeight));
    label->setText(popup_resources::text("_DLG_REBUILD_XML_"));
    label->setTextColor(kit::Color::white());
    label->setTextAlignment(kit::TextAlignment::center);
    label->setBackgroundColor(kit::Color::clear());
    overlay->addSubview(label);
    return overlay;
}

void finishRepair(FileManagerViewController& screen, kit::View& overlay, bool changed)
{
    if (changed) {
        screen.loadRootFolders();
        screen.stopServer();
        screen.startServer();
    }
    overlay.removeFromSuperview();
    auto alert = std::make_shared<kit::AlertView>(
        "", "File index rebuilt", std::weak_ptr<kit::AlertViewDelegate>(), "OK", std::vector<std::string> {});
    alert->show();
}

// Starts the repair once the alert telling of a damaged catalogue has closed.
class RepairAfterAlert final : public kit::AlertViewDelegate {
public:
    explicit RepairAfterAlert(std::weak_ptr<FileManagerViewController> screen)
        : screen(std::move(screen))
    {
    }

    void alertViewDidDismissWithButtonIndex(kit::AlertView&, int) override
    {
        if (auto owner = screen.lock())
            owner->rebuildLocalFileStructure();
    }

private:
    std::weak_ptr<FileManagerViewController> screen;
};

} // namespace

std::weak_ptr<kit::AlertViewDelegate> FileManagerViewController::repairAfterAlert()
{
    if (!damagedCatalogueAnswer)
        damagedCatalogueAnswer = std::make_shared<RepairAfterAlert>(self());
    return damagedCatalogueAnswer;
}

void FileManagerViewController::rebuildLocalFileStructure()
{
    auto overlay = makeRepairOverlay();
    addSubview(overlay);
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    const DocumentFolders folders = library->store().folders();
    kit::globalQueue().dispatch([weakSelf, overlay, folders, before = library->catalogue().snapshot()] {
        auto survey = CatalogueRepair::survey(*before, folders);
        kit::dispatchMain([weakSelf, overlay, folders, survey = std::move(survey)] {
            auto screen = weakSelf.lock();
            if (!screen)
                return;
            const bool changed = screen->library->applyRepair(survey);
            kit::globalQueue().dispatch([weakSelf, overlay, folders, changed, after = screen->getXMLTree().snapshot()] {
                CatalogueRepair::deleteGhostThumbnails(*after, folders);
                kit::dispatchAfter(kRepairPause, [weakSelf, overlay, changed] {
                    if (auto screen = weakSelf.lock())
                        finishRepair(*screen, *overlay, changed);
                });
            });
        });
    });
}

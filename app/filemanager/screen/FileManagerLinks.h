#pragma once

#include "app/filemanager/cloudpanels/FMKoofrLinkView.h"

#include <memory>
#include <optional>
#include <string>

class FileManagerViewController;
class ZEBItemView;

// The file manager screen's side of the link panel: opening it below the tool bar (tool bar state
// "Links") for a document or folder outside "Shared", with the item's links and local path; closing
// it from the tool bar's Done and handing the tool bar back; the cloud client and the composers the
// panel asks for. Thread: main. Owned by the screen, which outlives it.
class ScreenLinkSide final : public FMKoofrLinkViewDelegate, public std::enable_shared_from_this<ScreenLinkSide> {
public:
    static constexpr double kFadeDuration = 0.2;

    explicit ScreenLinkSide(FileManagerViewController& screen);
    ScreenLinkSide(const ScreenLinkSide&) = delete;
    ScreenLinkSide& operator=(const ScreenLinkSide&) = delete;

    // False, and nothing opens, inside the "Shared" root: shares carry no links of their own.
    bool openKoofrLinksViewForItem(ZEBItemView& item);
    void closeKoofrLinksView();
    // The item's local path: the open folder's path and its disk file name for a document, the
    // folder's own path for a folder; none when the catalogue does not know it.
    std::optional<std::string> localPathOf(ZEBItemView& item) const;
    // The panel's frame: the screen below the status bar and the tool bar.
    kit::Rect panelFrame() const;

    std::shared_ptr<KoofrManager> getKoofrManager() override;
    void presentViewController(std::shared_ptr<kit::ViewController> composer, bool animated) override;
    void dismissViewController(const std::shared_ptr<kit::ViewController>& composer, bool animated) override;

private:
    FileManagerViewController& screen;
};

#pragma once

#include "app/filemanager/cloudpanels/FMKoofrShareViewDelegate.h"

#include "kit/graphics/Geometry.h"

#include <memory>

class FileManagerViewController;
class FMKoofrShareView;
class ZEBItemView;

// The file manager screen's side of the cloud panels shown over it below the tool bar: the members
// panel of a shared folder (tool bar state 7 while it shows, faded in and out), the catalogue and
// cloud client it asks for, and the tool bar's return after a panel closes. Thread: main.
class ScreenCloudPanels final : public FMKoofrShareViewDelegate,
                                public std::enable_shared_from_this<ScreenCloudPanels> {
public:
    static constexpr double kFadeDuration = 0.2;

    explicit ScreenCloudPanels(FileManagerViewController& screen);
    ScreenCloudPanels(const ScreenCloudPanels&) = delete;
    ScreenCloudPanels& operator=(const ScreenCloudPanels&) = delete;

    // Opens the members panel of a folder tile; YES when it opened.
    bool openKoofrShareViewForItem(ZEBItemView& item);
    // Fades the panel out; once gone the tool bar returns and an open rename panel hears of it.
    void closeKoofrShareView();
    const std::shared_ptr<FMKoofrShareView>& shareView() const { return panel; }
    // The panels' frame below the tool bar, in every layout pass.
    kit::Rect panelFrame() const;
    void place();

    FMXml& getXMLTree() override;
    std::shared_ptr<KoofrManager> getKoofrManager() override;
    void folderSharedByMe(int folderKey, bool shared) override;

private:
    FileManagerViewController& screen;
    std::shared_ptr<FMKoofrShareView> panel;
};

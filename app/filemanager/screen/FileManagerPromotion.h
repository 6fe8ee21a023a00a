#pragma once

#include "app/filemanager/onboarding/Brivola.h"

#include <memory>

class FileManagerViewController;

// The file manager screen's side of the cross-promotion service: it makes the service when the
// view loads, queries at load and on each activation (once skipped right after the load), shows
// the tool-bar button the replies ask for, opens and closes the panel, reports the sharing
// controller's events through it, and dims the glowing button while a document is with the
// editor. The panel's view is on the screen only between a tap and its close; replies that come
// meanwhile are ignored.
// Thread: main, except the queries (global queue). Owned by the screen, which outlives it.
class FileManagerPromotion final : public BrivolaDelegate, public std::enable_shared_from_this<FileManagerPromotion> {
public:
    static std::shared_ptr<FileManagerPromotion> create(FileManagerViewController& screen);
    explicit FileManagerPromotion(FileManagerViewController& screen);
    ~FileManagerPromotion() override;

    void sendSearchAdsAttributionData();
    // View building: the service, the hidden button and the first query.
    void buildOnViewLoad();
    // The first step of each activation pass, and going to the background.
    void activationPass();
    void enteredBackground() { brivolaRequestSentOnLoad = false; }
    void brivolaSendRequest();
    // Before a document goes to the editor, and when the screen shows again without one.
    void resetButtonForEditor();
    void viewDidAppear();
    void layout();

    void onToolbarBrivola();
    void BrivolaState(Brivola& brivola) override;
    void BrivolaClosed(Brivola& brivola) override;
    void BrivolaAction(const std::string&) override { }

    const std::shared_ptr<Brivola>& brivolaView() const { return brivola; }
    bool buttonWasGlowing() const { return brivolaButtonWasGlowing; }
    // The text sent as "cs" with each query.
    std::string customAppString() const;

private:
    FileManagerViewController& screen;
    std::shared_ptr<Brivola> brivola;
    bool brivolaButtonWasGlowing = false;
    bool brivolaRequestSentOnLoad = false;
    kit::DispatchToken pendingOpen;
};

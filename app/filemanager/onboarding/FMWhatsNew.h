#pragma once

#include "app/filemanager/onboarding/FMWhatsNewPage.h"
#include "app/foundation/CustomPageControl.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

#include <cstdint>
#include <memory>
#include <vector>

class FMWhatsNew;

// What the what's-new pager tells its owner.
// Thread: main.
class FMWhatsNewDelegate {
public:
    virtual ~FMWhatsNewDelegate() = default;
    // Sent once, after the closing fade; the owner removes the pager and releases it.
    virtual void whatsNewDidClose(FMWhatsNew& pager) = 0;
};

// The news of a version: a dimmed layer over the whole screen with a centred panel titled "What's
// new" that pages through illustrated pages (records {"title", "image", "description"}, the
// picture by its plain file name). The bar under the pages holds the arrows, the page dots and the
// close button "I got it", which shows on the last page only, so every page is seen before the
// pager can be closed; a pager of one page can be closed at once. The next arrow nudges to the
// right until the first move to a later page, then rests for good. Nothing outside the panel
// reacts to a tap, and the views underneath never get it. The owner fades the pager in.
// Thread: main.
class FMWhatsNew final : public kit::View, public kit::ScrollViewDelegate {
public:
    // None without pages: a pager with nothing to show could not be closed.
    static std::shared_ptr<FMWhatsNew> create(
        kit::Rect frame, std::weak_ptr<FMWhatsNewDelegate> delegate, const kit::Value::Array& data);
    FMWhatsNew(kit::Rect frame, std::weak_ptr<FMWhatsNewDelegate> delegate);

    void previousButtonAction();
    void nextButtonAction();
    void setPage(std::int64_t page);
    void animateNextIcon();
    void stopAnimatingNextIcon();
    // Fades the pager out over 0.25 s, then tells the owner.
    void close();

    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;
    void layoutSubviews() override;
    void touchesBegan(const kit::TouchSet&, const kit::Event&) override { }
    void touchesEnded(const kit::TouchSet&, const kit::Event&) override { }

    const kit::View& pannel() const { return *panel; }
    kit::ScrollView& pagesScrollView() { return *pagesScroll; }
    kit::Button& previousButton() { return *previous; }
    kit::Button& nextButton() { return *next; }
    kit::Button& finishButton() { return *finish; }
    const kit::ImageView& nextButtonIcon() const { return *nextIcon; }
    const CustomPageControl& pageControl() const { return *dots; }
    bool isAnimatingNextButton() const { return animatingNextButton; }

private:
    void loadPagesWithData(const kit::Value::Array& data);
    void build(std::int64_t pageCount);
    // The buttons' alphas for a page; the close button only on the last page.
    void showButtonsFor(std::int64_t page);
    std::int64_t shownPage() const;
    void scrollToPage(std::int64_t page);

    std::weak_ptr<FMWhatsNewDelegate> delegate;
    std::vector<std::shared_ptr<FMWhatsNewPage>> pageViews;
    std::shared_ptr<kit::ImageView> pannelShadow = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::View> panel = std::make_shared<kit::View>();
    std::shared_ptr<kit::Label> whatsNewLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ScrollView> pagesScroll = std::make_shared<kit::ScrollView>();
    std::shared_ptr<kit::ImageView> pageShaddow = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::View> controlsPannel = std::make_shared<kit::View>();
    std::shared_ptr<kit::Button> previous = std::make_shared<kit::Button>();
    std::shared_ptr<kit::Button> next = std::make_shared<kit::Button>();
    std::shared_ptr<kit::ImageView> nextIcon = std::make_shared<kit::ImageView>();
    bool animatingNextButton = false;
    std::shared_ptr<kit::Button> finish = std::make_shared<kit::Button>();
    std::shared_ptr<CustomPageControl> dots;
    bool closing = false;
};

#pragma once

#include "app/filemanager/lock/DotView.h"
#include "app/filemanager/lock/PasswordPatternDelegate.h"
#include "kit/ui/ImageView.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The 3 x 3 dot pattern input of the passcode sheet, 320 x 320 points: one finger draws a stroke
// from dot to dot; each dot it reaches is taken once and joined to the one before by a line, and a
// rubber band follows the finger from the last dot. When the finger lifts, the codes of the taken
// dots, in order, go to the delegate (three characters a dot). Only the first finger of a stroke
// draws; a stroke that begins between dots takes nothing. A touch the platform cancels ends the
// stroke without a report and clears it, so the next stroke starts afresh.
// Thread: main.
class PasswordPattern final : public kit::View {
public:
    // The dots' codes in grid order, row by row from the top left.
    static constexpr std::array<const char*, 9> kDotCodes { "r7T", "bQ3", "m9e", "Zk4", "h2W", "Lp8", "3vN", "tF5",
        "Xc6" };

    PasswordPattern(kit::Rect frame, std::weak_ptr<PasswordPatternDelegate> delegate, int mode);

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesMoved(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesCancelled(const kit::TouchSet& touches, const kit::Event& event) override;

    // Reports the taken dots' codes and hides the rubber band.
    void patternSet();
    // Clears the input; with `wrong` the dots and lines blink red first. A new stroke may start at once.
    void patternIsWrong(bool wrong);

    int mode() const { return inputMode; }
    const std::shared_ptr<DotView>& dot(int index) const { return dots.at(static_cast<std::size_t>(index)); }
    const std::vector<std::shared_ptr<kit::ImageView>>& lines() const { return fixedLines; }
    const kit::ImageView& lineImage() const { return *rubberBand; }

private:
    // The followed touch among `touches`, if it is there.
    std::shared_ptr<kit::Touch> followed(const kit::TouchSet& touches) const;
    void take(DotView& dot);
    // Lays a line image from `from` to `to`, anchored at its left middle.
    static void stretch(kit::ImageView& line, kit::Point from, kit::Point to);

    std::weak_ptr<PasswordPatternDelegate> delegate;
    int inputMode = 0;
    std::weak_ptr<kit::Touch> firstTouch;
    std::array<std::shared_ptr<DotView>, 9> dots;
    bool startLine = false;
    kit::Point startPoint;
    std::vector<std::shared_ptr<DotView>> points;
    std::vector<std::shared_ptr<kit::ImageView>> fixedLines;
    std::shared_ptr<kit::ImageView> rubberBand = std::make_shared<kit::ImageView>();
};

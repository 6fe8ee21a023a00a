#pragma once

#include "kit/ui/ImageView.h"

#include <memory>
#include <string>

class ToolBarButtonItem;

namespace kit {
class Label;
}

// The measuring tools' result bar: a black strip that stands in for the tool bar while a tool is
// active, with Done on the left, the result or prompt in the middle and, for the computing tools,
// Export on the right. It lays its content out along its longer side; the editor turns it to the
// device. While shown it keeps itself alive, so the editor may drop it as soon as it closes it.
// Thread: main.
class ToolsInformationView final : public kit::ImageView {
public:
    static constexpr double kSlideDuration = 0.2;

    ToolsInformationView(const kit::Rect& frame, bool exportOption);
    ~ToolsInformationView() override;

    // Shows the text at the largest size from 20 (tablet) or 16 (phone) points down to 8 that fits
    // the label's height.
    void setText(const std::string& text);
    std::string text() const;

    // Covers `rect` on screen with the content along its longer side, whatever the bar's turn.
    void placeInFrame(const kit::Rect& rect);
    void showAnimated(bool animated);
    // Animated: slides to the closed frame, then leaves its parent. Not animated: takes the
    // closed frame at once and stays in its parent.
    void closeAnimated(bool animated);

    // Null without the export option.
    const std::shared_ptr<ToolBarButtonItem>& exportButton() const { return copyButton; }
    const std::shared_ptr<ToolBarButtonItem>& doneButton() const { return finishButton; }
    const std::shared_ptr<kit::Label>& textInfoLabel() const { return label; }
    kit::Rect closedFrame() const { return closed; }
    void setClosedFrame(const kit::Rect& frame) { closed = frame; }
    kit::Rect openedFrame() const { return opened; }
    void setOpenedFrame(const kit::Rect& frame) { opened = frame; }
    double value() const { return storedValue; }
    void setValue(double value) { storedValue = value; }

private:
    std::shared_ptr<ToolBarButtonItem> makeButton(
        double x, double width, double height, const char* picture, const char* caption) const;
    void addDivider(kit::Point centre);

    std::shared_ptr<kit::Label> label;
    std::shared_ptr<ToolBarButtonItem> copyButton;
    std::shared_ptr<ToolBarButtonItem> finishButton;
    double storedValue = 0;
    kit::Rect closed;
    kit::Rect opened;
    std::shared_ptr<kit::View> keepAlive;
};

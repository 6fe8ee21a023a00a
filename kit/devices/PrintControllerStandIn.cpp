/*
 * Shows a print panel over a window and "prints" by writing the PDF into a folder. A successful
 * show builds the card from the print info, keeps the caller's completion and holds the backdrop,
 * whose presence means that a panel is up. Print, Cancel and a tap outside all go through close,
 * which fades the panel, tells the delegate it has gone and then runs the ending that was passed
 * in. For Print that ending writes the file, reports the job's end to the delegate and answers the
 * completion.
 */
#include "kit/devices/PrintController.h"

#include "kit/devices/DeliveryNotice.h"
#include "kit/devices/SharingFolders.h"
#include "kit/devices/SharingPanel.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace kit {

namespace {

    std::atomic<bool> printerReachable = true;
    constexpr double kPanelFadeDuration = 0.2;
    // Writers may put a little white space or a line of their own after the end-of-file marker.
    constexpr std::size_t kTrailerWindow = 1024;

    // No default case, so a compiler can warn when an enumerator is added; a value outside the
    // enumeration reads as "General".
    const char* outputTypeText(PrintOutputType type)
    {
        switch (type) {
        case PrintOutputType::photo:
            return "Photo";
        case PrintOutputType::grayscale:
            return "Greyscale";
        case PrintOutputType::general:
            break;
        }
        return "General";
    }

    const char* duplexText(PrintDuplex duplex)
    {
        switch (duplex) {
        case PrintDuplex::longEdge:
            return "Long edge";
        case PrintDuplex::shortEdge:
            return "Short edge";
        case PrintDuplex::none:
            break;
        }
        return "Off";
    }

} // namespace

PrintController& PrintController::sharedPrintController()
{
    static PrintController controller;
    return controller;
}

bool PrintController::isPrintingAvailable() { return printerReachable; }

// Consulted when a panel is about to show; one already on screen can still print after the switch
// goes off.
void PrintController::setPrintingAvailable(bool available) { printerReachable = available; }

bool PrintController::canPrintData(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.starts_with("%PDF-"))
        return false;
    // Searches the last 1024 bytes, or the whole of a shorter document: for 5000 bytes the search
    // starts at 3976.
    return text.substr(text.size() - std::min(text.size(), kTrailerWindow)).find("%%EOF") != std::string_view::npos;
}

SharingPanel* PrintController::panel() const { return backdrop ? &backdrop->panel() : nullptr; }

bool PrintController::present(bool, Completion completion) { return show(nullptr, {}, std::move(completion)); }

bool PrintController::presentFromRect(const Rect& rect, View& view, bool, Completion completion)
{
    return show(&view, rect, std::move(completion));
}

bool PrintController::show(View* anchorView, const Rect& rect, Completion completion)
{
    Window* window = anchorView ? anchorView->window() : Application::shared().keyWindow().get();
    // A refused call leaves `pending` alone, so a panel already up keeps its own completion; the
    // new one is dropped without being called.
    if (backdrop || !window || !isPrintingAvailable() || !canPrintData(item))
        return false;
    pending = std::move(completion);
    auto card = std::make_shared<SharingPanel>("Printer Options");
    card->setLeftButton("Cancel", [this] { cancel(); });
    card->setRightButton("Print", [this] { print(); });
    card->addRow("Printer", "Outbox Printer");
    card->addRow("Job", info.jobName);
    card->addRow("Output", outputTypeText(info.outputType));
    card->addRow("Two-sided", duplexText(info.duplex));
    if (pageRange)
        card->addRow("Range", "All Pages");
    card->addRow("Copies", "1");
    const bool fromRect = anchorView != nullptr;
    // The rectangle comes in the view's coordinates, while the backdrop fills the window and
    // places the card in the window's.
    const Rect anchor = fromRect ? anchorView->convertRectToView(rect, window) : Rect {};
    backdrop = std::make_shared<SharingBackdrop>(window->bounds(), card, panelPlacement(false, fromRect), anchor);
    backdrop->outsideTapped = [this] { cancel(); };
    window->addSubview(backdrop);
    return true;
}

void PrintController::dismiss(bool) { cancel(); }

void PrintController::close(std::function<void()> then)
{
    if (!backdrop)
        return;
    // Emptied before the fade starts, so a second tap on either button returns above and cannot
    // print or cancel again. The local pointer keeps the views alive until the animation ends.
    auto leaving = std::exchange(backdrop, nullptr);
    View::animate(
        kPanelFadeDuration, [leaving] { leaving->setAlpha(0); },
        [this, leaving, then = std::move(then)](bool) {
            leaving->removeFromSuperview();
            if (auto listener = printDelegate.lock())
                listener->printInteractionControllerDidDismissPrinterOptions(*this);
            then();
        });
}

void PrintController::print()
{
    // The item and the print info are read after the fade, not at the tap.
    close([this] {
        // A job named "Report.pdf" gives the stem "Report", since the extension is added on
        // writing; otherwise the file would be Report.pdf.pdf.
        const std::string stem = pathExtension(info.jobName) == "pdf" ? deletingPathExtension(info.jobName) : info.jobName;
        auto written = writeNewFile(printFolder(), stem, "pdf", item);
        if (written)
            DeliveryNotice::show("Printed to the Printed folder", *written);
        else
            logWarning("printing: " + written.error().message);
        if (auto listener = printDelegate.lock())
            listener->printInteractionControllerDidFinishJob(*this);
        // Taken out before the call, so a completion that presents another panel does not lose the
        // new panel's completion.
        auto completion = std::exchange(pending, nullptr);
        if (completion)
            completion(*this, written.has_value(), written ? std::nullopt : std::optional(written.error()));
    });
}

void PrintController::cancel()
{
    close([this] {
        auto completion = std::exchange(pending, nullptr);
        // Not completed and no error means cancelled; a failed write also gives false, but with
        // its error.
        if (completion)
            completion(*this, false, std::nullopt);
    });
}

} // namespace kit

#pragma once

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

class PrintController;
class SharingBackdrop;
class SharingPanel;
class View;

// Print info, numbered as the platform does.
enum class PrintOutputType : int { general = 0, photo = 1, grayscale = 2 };
enum class PrintDuplex : int { none = 0, longEdge = 1, shortEdge = 2 };

struct PrintInfo {
    std::string jobName;
    PrintOutputType outputType = PrintOutputType::general;
    PrintDuplex duplex = PrintDuplex::none;

    bool operator==(const PrintInfo&) const = default;
};

// What the print panel tells its delegate; each default does nothing.
class PrintInteractionDelegate {
public:
    virtual ~PrintInteractionDelegate() = default;
    // The panel has gone, printed or not.
    virtual void printInteractionControllerDidDismissPrinterOptions(PrintController&) { }
    // A job sent to the printer has ended.
    virtual void printInteractionControllerDidFinishJob(PrintController&) { }
};

// The system's print panel: the owner sets the print info and a PDF as the printing item and
// presents it, full screen on a phone or beside a rectangle on a tablet; the panel shows the job
// and its settings with Cancel and Print. The Linux stand-in's printer is a folder
// (`printFolder()`): Print writes the PDF there as a new file named after the job (an existing
// file is never replaced). The completion runs once the panel has gone: completed when the job
// was printed, with an error when it could not be. A tap beside the tablet's panel cancels.
// Thread: main.
class PrintController final {
public:
    using Completion = std::function<void(PrintController&, bool completed, const std::optional<Error>& error)>;

    static PrintController& sharedPrintController();
    // Whether a printer can be reached; the stand-in's switch, on at start.
    static bool isPrintingAvailable();
    static void setPrintingAvailable(bool available);
    // Whether the bytes are a document the printer takes: a PDF with its header and, near the
    // end, its end-of-file marker.
    static bool canPrintData(std::span<const std::uint8_t> bytes);

    void setDelegate(std::weak_ptr<PrintInteractionDelegate> delegate) { printDelegate = std::move(delegate); }
    const PrintInfo& printInfo() const { return info; }
    void setPrintInfo(PrintInfo newInfo) { info = std::move(newInfo); }
    bool showsPageRange() const { return pageRange; }
    void setShowsPageRange(bool shows) { pageRange = shows; }
    const std::vector<std::uint8_t>& printingItem() const { return item; }
    void setPrintingItem(std::vector<std::uint8_t> bytes) { item = std::move(bytes); }

    // Shows the panel; false, and nothing shown, when printing is unavailable, the item cannot be
    // printed, there is no window or a panel already shows.
    bool present(bool animated, Completion completion);
    bool presentFromRect(const Rect& rect, View& view, bool animated, Completion completion);
    void dismiss(bool animated);
    bool isPresented() const { return backdrop != nullptr; }
    // The shown card, while it shows.
    SharingPanel* panel() const;

    // What the panel's buttons do; tests may call them directly.
    void print();
    void cancel();

private:
    bool show(View* anchorView, const Rect& rect, Completion completion);
    void close(std::function<void()> then);

    std::weak_ptr<PrintInteractionDelegate> printDelegate;
    PrintInfo info;
    bool pageRange = false;
    std::vector<std::uint8_t> item;
    std::shared_ptr<SharingBackdrop> backdrop;
    Completion pending;
};

} // namespace kit

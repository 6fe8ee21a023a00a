#pragma once

#include "kit/devices/PrintController.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class View;
}

// One print job of the editor: a PDF in memory or a file. Shown with `printWithPresentationRect`,
// the job keeps itself alive until the print panel has ended it, so its maker may let go at once.
// A job with nothing printable shows nothing and ends at once, without a message.
// Thread: main.
class PrintingLibrary final : public kit::PrintInteractionDelegate, public std::enable_shared_from_this<PrintingLibrary> {
public:
    static constexpr const char* kDataJobName = "iOS prinitng job";

    static std::shared_ptr<PrintingLibrary> initWithFilePath(std::string path);
    static std::shared_ptr<PrintingLibrary> initWithData(std::vector<std::uint8_t> data);

    const std::string& filePath() const { return filePath_; }
    const std::vector<std::uint8_t>& data() const { return data_; }

    // Shows the print panel: beside `rect` in `view` on a tablet, full screen on a phone.
    void printWithPresentationRect(const kit::Rect& rect, kit::View& view);

    void printInteractionControllerDidFinishJob(kit::PrintController&) override;
    void printInteractionControllerDidDismissPrinterOptions(kit::PrintController&) override { }

    PrintingLibrary(std::string path, std::vector<std::uint8_t> data, bool initializedWithData);

private:
    // The job's name: fixed for data, the file's name with its extension for a file.
    std::string jobName() const;
    void end();

    std::string filePath_;
    std::vector<std::uint8_t> data_;
    bool _initializedWithData = false;
    std::weak_ptr<kit::View> printView;
    // Set while the panel shows the job.
    std::shared_ptr<PrintingLibrary> keepAlive;
};

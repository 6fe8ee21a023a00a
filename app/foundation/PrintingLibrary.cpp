/*
 * Runs one print job through the shared print controller. The bytes come from memory or are read
 * from the file when printing starts; the job then holds a reference to itself, which end
 * releases. The finished-job report, the panel's completion and a failed presentation all lead to
 * end.
 */
#include "app/foundation/PrintingLibrary.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Device.h"
#include "kit/ui/View.h"

// The job must be owned by a shared_ptr, since printing calls shared_from_this, which throws
// std::bad_weak_ptr otherwise.
std::shared_ptr<PrintingLibrary> PrintingLibrary::initWithFilePath(std::string path)
{
    return std::make_shared<PrintingLibrary>(std::move(path), std::vector<std::uint8_t> {}, false);
}

std::shared_ptr<PrintingLibrary> PrintingLibrary::initWithData(std::vector<std::uint8_t> data)
{
    return std::make_shared<PrintingLibrary>(std::string(), std::move(data), true);
}

PrintingLibrary::PrintingLibrary(std::string path, std::vector<std::uint8_t> data, bool initializedWithData)
    : filePath_(std::move(path))
    , data_(std::move(data))
    , _initializedWithData(initializedWithData)
{
}

std::string PrintingLibrary::jobName() const
{
    return _initializedWithData ? kDataJobName : kit::lastPathComponent(filePath_);
}

void PrintingLibrary::printWithPresentationRect(const kit::Rect& rect, kit::View& view)
{
    printView = view.weak_from_this();
    std::vector<std::uint8_t> bytes = data_;
    // A file that cannot be read leaves the bytes empty, and the check below then returns before
    // anything is shown or kept alive.
    if (!_initializedWithData) {
        if (auto contents = kit::readFileContents(filePath_))
            bytes.assign(contents->begin(), contents->end());
    }
    auto& controller = kit::PrintController::sharedPrintController();
    if (bytes.empty() || !kit::PrintController::isPrintingAvailable() || !kit::PrintController::canPrintData(bytes))
        return;
    controller.setDelegate(weak_from_this());
    controller.setPrintInfo({ jobName(), kit::PrintOutputType::general, kit::PrintDuplex::longEdge });
    controller.setShowsPageRange(true);
    controller.setPrintingItem(std::move(bytes));
    // Set before the panel is presented, so the job is already held if a callback comes during
    // that call.
    keepAlive = shared_from_this();
    // The panel's end comes after the finished job's report, which may have let go of the job.
    auto finished = [job = weak_from_this()](kit::PrintController&, bool completed, const std::optional<kit::Error>& error) {
        if (!completed && error)
            kit::logWarning(kit::format("Printing could not complete because of error: %@", error->message));
        if (auto self = job.lock())
            self->end();
    };
    const bool shown = kit::Device::idiom() == kit::UserInterfaceIdiom::pad
        ? controller.presentFromRect(rect, view, true, finished)
        : controller.present(true, finished);
    // No panel came up, so the self-reference is released here rather than left to a callback.
    if (!shown)
        end();
}

void PrintingLibrary::printInteractionControllerDidFinishJob(kit::PrintController&) { end(); }

// May run twice for one job: the first call empties keepAlive, and the second moves out an empty
// pointer and changes nothing.
void PrintingLibrary::end()
{
    // When this is the last reference the job goes as this call returns, not in the middle of it.
    auto leaving = std::move(keepAlive);
}

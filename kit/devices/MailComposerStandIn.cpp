#include "kit/devices/MailComposer.h"

#include "kit/devices/SharingFolders.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Device.h"

#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace kit {

namespace {

    std::atomic<bool> accountEnabled = true;

    enum DraftChoice : int { kDeleteDraft = 0, kSaveDraft = 1 };

    class DraftSheetListener final : public ActionSheetDelegate {
    public:
        explicit DraftSheetListener(MailComposer& composer)
            : composer(composer)
        {
        }
        void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override
        {
            if (index == kDeleteDraft)
                composer.deleteDraft();
            else if (index == kSaveDraft)
                composer.saveDraft();
        }

    private:
        MailComposer& composer; // the composer owns this listener
    };

} // namespace

bool MailComposer::canSendMail()
{
    if (!accountEnabled)
        return false;
    const std::string outbox = outboxFolder();
    std::error_code error;
    std::filesystem::create_directories(outbox, error);
    return std::filesystem::is_directory(outbox, error) && ::access(outbox.c_str(), W_OK | X_OK) == 0;
}

void MailComposer::setCanSendMail(bool enabled) { accountEnabled = enabled; }

MailComposer::MailComposer()
    : Composer("New Message", "Send")
{
}

void MailComposer::setToRecipients(std::vector<std::string> addresses)
{
    draft.toRecipients = std::move(addresses);
}

void MailComposer::setSubject(std::string subject) { draft.subject = std::move(subject); }

void MailComposer::setMessageBody(std::string body, bool isHtml)
{
    draft.body = std::move(body);
    draft.bodyIsHtml = isHtml;
}

void MailComposer::addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType, std::string fileName)
{
    draft.attachments.push_back({ std::move(data), std::move(mimeType), std::move(fileName), {} });
}

void MailComposer::send()
{
    auto written = writeMessage(outboxFolder(), "Mail sent to the Outbox");
    if (!written)
        report(MailComposeResult::failed, written.error());
    else
        report(MailComposeResult::sent, std::nullopt);
}

void MailComposer::saveDraft()
{
    auto written = writeMessage(savedMailFolder(), "Draft saved");
    if (!written)
        report(MailComposeResult::failed, written.error());
    else
        report(MailComposeResult::saved, std::nullopt);
}

void MailComposer::deleteDraft() { report(MailComposeResult::cancelled, std::nullopt); }

void MailComposer::cancelTapped()
{
    if (sheet && sheet->isVisible())
        return;
    sheetListener = std::make_shared<DraftSheetListener>(*this);
    sheet = std::make_shared<ActionSheet>(
        "", sheetListener, std::string("Cancel"), std::string("Delete Draft"), std::vector<std::string> { "Save Draft" });
    sheet->showInView(*view());
}

int MailComposer::preferredInterfaceOrientationForPresentation() const { return Device::interfaceOrientation(); }

void MailComposer::report(MailComposeResult result, std::optional<Error> error)
{
    if (sheet)
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    sheet.reset();
    finish([this, result, error = std::move(error)] {
        if (auto listener = mailDelegate.lock())
            listener->mailComposeControllerDidFinish(*this, result, error);
    });
}

} // namespace kit

/*
 * Fills the inherited draft through the setters and turns it into a message file: `send` writes it
 * to the outbox, `saveDraft` to the folder for saved mail. Cancel takes a detour through an action
 * sheet, whose listener calls back into `saveDraft` or `deleteDraft`. Sending, saving and deleting
 * all end in `report`, which closes the sheet and passes `finish` the call that tells the
 * delegate. Recipients set by code and recipients typed in the panel share one list in the draft,
 * so whichever changed last counts.
 */
#include "kit/devices/MailComposer.h"

#include "kit/devices/SharingFolders.h"
#include "kit/devices/SharingPanel.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"
#include "kit/ui/TextField.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace kit {

namespace {

    // One switch for the whole process. Only `canSendMail` reads it; `send` and `saveDraft` do
    // not, so callers ask first.
    std::atomic<bool> accountEnabled = true;

    // These must match the order in which `cancelTapped` gives the sheet its buttons. An index
    // that is neither of them does nothing, and the composer stays open.
    enum DraftChoice : int { kDeleteDraft = 0, kSaveDraft = 1 };

    // The addresses of a typed recipients line: comma-separated, blanks around them dropped.
    std::vector<std::string> addressesIn(const std::string& line)
    {
        std::vector<std::string> addresses;
        std::size_t start = 0;
        // For "a, b" (size 4) the first round takes "a" and sets `start` to 2, the second finds no
        // comma, uses 4 as the end and takes "b"; `start` is then 5 and the loop ends.
        while (start <= line.size()) {
            const std::size_t comma = std::min(line.find(',', start), line.size());
            const std::size_t first = line.find_first_not_of(" \t", start);
            // In an empty or blank piece the first non-blank is the comma itself, something after
            // it, or npos, so the piece is skipped. This also keeps `comma - 1` below from
            // wrapping at 0.
            if (first < comma) {
                const std::size_t last = line.find_last_not_of(" \t", comma - 1);
                addresses.push_back(line.substr(first, last - first + 1));
            }
            start = comma + 1;
        }
        return addresses;
    }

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
    // The error is not looked at here, because the checks below decide: making a file in a folder
    // needs both write and search permission.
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
    // Without a recipients row yet there is no field to update; `addRecipientRow` starts the row
    // with `recipientsText()` later.
    if (recipientsField)
        recipientsField->setText(recipientsText());
}

void MailComposer::addRecipientRow(SharingPanel& card)
{
    auto& field = card.addFieldRow("To:", recipientsText());
    recipientsField = std::static_pointer_cast<TextField>(field.shared_from_this());
    // The field belongs to this controller's panel, which the controller outlives.
    field.addTarget(
        [this](Control&) { draft.toRecipients = addressesIn(recipientsField->text()); }, kControlEventEditingChanged);
}

void MailComposer::setSubject(std::string subject) { draft.subject = std::move(subject); }

void MailComposer::setMessageBody(std::string body, bool isHtml)
{
    draft.body = std::move(body);
    draft.bodyIsHtml = isHtml;
}

void MailComposer::addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType, std::string fileName)
{
    // The type identifier stays empty for mail, and the composed part then carries no header for
    // it.
    draft.attachments.push_back({ std::move(data), std::move(mimeType), std::move(fileName), {} });
}

void MailComposer::send()
{
    if (draft.toRecipients.empty()) {
        // As the device's composer: nothing leaves without an address, and the user is told why.
        auto alert = std::make_shared<AlertView>("No Recipients", "Add at least one recipient to send this mail.",
            std::weak_ptr<AlertViewDelegate>(), std::string("OK"), std::vector<std::string> {});
        alert->show();
        // Returns without `report`, so the delegate hears nothing and the user can go on editing.
        return;
    }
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
    // A second tap on Cancel must not stack another sheet. One that was dismissed earlier may
    // still be held here, and is replaced.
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
    // The sheet goes away with its cancel index, not a draft choice, so closing it does not ask
    // the listener to save or delete again.
    if (sheet)
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    sheet.reset();
    // The weak delegate is locked only when this runs; if it has gone by then, the result is
    // dropped.
    finish([this, result, error = std::move(error)] {
        if (auto listener = mailDelegate.lock())
            listener->mailComposeControllerDidFinish(*this, result, error);
    });
}

} // namespace kit

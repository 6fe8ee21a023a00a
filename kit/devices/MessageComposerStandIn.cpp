/*
 * Fills the inherited draft and writes it to the outbox that mail uses too. Both `send` and
 * `cancel` end in `report`, which gives `finish` the call that tells the delegate, if it still
 * exists.
 */
#include "kit/devices/MessageComposer.h"

#include "kit/devices/MailComposer.h"
#include "kit/devices/SharingFolders.h"
#include "kit/foundation/Paths.h"
#include "kit/net/MimeTypes.h"

#include <atomic>

namespace kit {

namespace {

    std::atomic<bool> textEnabled = true;
    std::atomic<bool> attachmentsEnabled = true;

} // namespace

bool MessageComposer::canSendText()
{
    // The outbox is the one mail uses; without it no message can leave.
    return textEnabled && MailComposer::canSendMail();
}

// Attachments travel inside a message, so switching text off switches them off here too.
bool MessageComposer::canSendAttachments() { return attachmentsEnabled && canSendText(); }

void MessageComposer::setCanSendText(bool enabled) { textEnabled = enabled; }

void MessageComposer::setCanSendAttachments(bool enabled) { attachmentsEnabled = enabled; }

MessageComposer::MessageComposer()
    : Composer("New Message", "Send")
{
}

bool MessageComposer::addAttachmentData(std::vector<std::uint8_t> data, std::string typeIdentifier, std::string fileName)
{
    // Looks at the attachment switch alone, so a draft can take files even while the outbox is
    // unusable.
    if (!attachmentsEnabled)
        return false;
    // The extension must be read before `fileName` is moved into the attachment below.
    std::string mimeType = net::mimeTypeForExtension(pathExtension(fileName));
    draft.attachments.push_back({ std::move(data), std::move(mimeType), std::move(fileName), std::move(typeIdentifier) });
    return true;
}

void MessageComposer::send()
{
    report(writeMessage(outboxFolder(), "Message sent to the Outbox") ? MessageComposeResult::sent
                                                                      : MessageComposeResult::failed);
}

void MessageComposer::cancel() { report(MessageComposeResult::cancelled); }

void MessageComposer::report(MessageComposeResult result)
{
    finish([this, result] {
        if (auto listener = messageDelegate.lock())
            listener->messageComposeViewControllerDidFinish(*this, result);
    });
}

} // namespace kit

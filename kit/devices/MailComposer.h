#pragma once

#include "kit/devices/Composer.h"
#include "kit/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class ActionSheet;
class TextField;
class MailComposer;

// How a mail composer ended, numbered as the platform does.
enum class MailComposeResult : int { cancelled = 0, saved = 1, sent = 2, failed = 3 };

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    // After the composer has left the screen; `error` only with `failed`.
    virtual void mailComposeControllerDidFinish(MailComposer&, MailComposeResult, const std::optional<Error>& error)
        = 0;
};

// The system mail composer. The owner sets the subject, a body and the attachments, then presents
// it; the user types the recipients, then sends, keeps the draft or deletes it. A mail without a
// recipient is not sent: an alert says why and the composer stays open. The Linux stand-in's device has one mail
// account whose outbox is a folder (`outboxFolder()`): Send writes the message there as an RFC 5322
// ".eml" file, Save writes it into the drafts folder (`savedMailFolder()`), Delete writes nothing,
// and a message that cannot be written ends as failed.
// Thread: main.
class MailComposer : public Composer {
public:
    // Whether the device can send mail: the account is on and its outbox can be made.
    static bool canSendMail();
    // The stand-in device's account switch; on at start.
    static void setCanSendMail(bool enabled);

    MailComposer();

    void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> delegate) { mailDelegate = std::move(delegate); }
    void setToRecipients(std::vector<std::string> addresses);
    void setSubject(std::string subject);
    void setMessageBody(std::string body, bool isHtml);
    void addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType, std::string fileName);

    // What the panel's buttons do; tests may call them directly.
    void send();
    void saveDraft();
    void deleteDraft();
    // The sheet that Cancel shows (Delete Draft, Save Draft, Cancel), while it shows.
    std::shared_ptr<ActionSheet> draftSheet() const { return sheet; }

    // The orientation the composer is first shown in: the interface orientation of the moment.
    virtual int preferredInterfaceOrientationForPresentation() const;

protected:
    void sendTapped() override { send(); }
    void cancelTapped() override;
    void addRecipientRow(SharingPanel& card) override;

private:
    void report(MailComposeResult result, std::optional<Error> error);

    std::weak_ptr<MailComposeDelegate> mailDelegate;
    std::shared_ptr<TextField> recipientsField;
    std::shared_ptr<ActionSheet> sheet;
    std::shared_ptr<class ActionSheetDelegate> sheetListener;
};

} // namespace kit

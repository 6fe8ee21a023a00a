// FMKoofrLinkView: handing a link on by mail, text message or the clipboard.
#include "app/filemanager/cloudpanels/FMKoofrLinkView.h"

#include "app/filemanager/browser/FMFileView.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"

#include "kit/ui/Pasteboard.h"

using popup_resources::text;

namespace {

// The link's password line, after a blank line, with the caption `key`; nothing for a public link.
std::string passwordLine(const kLink& link, const char* key)
{
    // The blank line sets the password apart from the address: a password "abc" under the key
    // "Password" gives two line breaks, then "Password: abc" in English.
    return link.hasPassword ? "\n\n" + text(key) + ": " + link.password : std::string();
}

void tellUser(const std::string& title, const std::string& message)
{
    auto alert = std::make_shared<NewAlertView>(
        title, message, std::weak_ptr<kit::AlertViewDelegate>(), text("OK"), std::vector<std::string> {});
    alert->show();
}

} // namespace

// An upload link asks the reader for files and names no item; a download link names what is being
// sent. In both cases the password line comes last, if there is one.
std::string FMKoofrLinkView::linkText(const kLink& link, ZEBItemView& item)
{
    std::string body;
    if (link.isUploadLink) {
        body = text("Please open this link to send me files") + " " + link.shortUrl;
    } else {
        // A folder has no file path: it is named by its title.
        const auto* file = dynamic_cast<FMFileView*>(&item);
        const std::string name = file && !file->filePath().empty() ? file->filePath() : item.title();
        body = text("Hi!\n\nI'm sending you file") + " " + name + ": " + link.shortUrl;
    }
    return body + passwordLine(link, "Link is protected with password");
}

std::string FMKoofrLinkView::clipboardText(const kLink& link)
{
    return link.shortUrl + passwordLine(link, "Password");
}

// Does nothing without a link or an item, and checks that the device can send before it makes a
// composer. The composer stays in `mail` until mailComposeControllerDidFinish takes it out.
void FMKoofrLinkView::sendMail(const std::shared_ptr<kLink>& link)
{
    if (!link || !item)
        return;
    if (!kit::MailComposer::canSendMail()) {
        tellUser(text("Info"), text("_DLG_NO_MAIL_"));
        return;
    }
    event("sendMail");
    mail = std::make_shared<kit::MailComposer>();
    // The composer gets only a weak reference, since the panel owns it through `mail`; a strong
    // one would keep both alive.
    mail->setMailComposeDelegate(std::weak_ptr<kit::MailComposeDelegate>(self()));
    mail->setSubject(link->isUploadLink ? text("You can send me your files") : item->title());
    mail->setMessageBody(linkText(*link, *item), false);
    if (const auto owner = delegate.lock())
        owner->presentViewController(mail, true);
}

// Each way of ending the mail leads to the dismissal below; a failed one just records no event.
void FMKoofrLinkView::mailComposeControllerDidFinish(
    kit::MailComposer&, kit::MailComposeResult result, const std::optional<kit::Error>&)
{
    switch (result) {
    case kit::MailComposeResult::cancelled:
        event("linkMailCanceled");
        break;
    case kit::MailComposeResult::saved:
        event("linkMailSaved");
        break;
    case kit::MailComposeResult::sent:
        event("linkMailSent");
        break;
    case kit::MailComposeResult::failed:
        break;
    }
    // Moving the composer out empties `mail` first, so the panel no longer reports one while it is
    // dismissed, and the local pointer keeps it alive until the call returns.
    auto composer = std::move(mail);
    if (const auto owner = delegate.lock(); owner && composer)
        owner->dismissViewController(composer, true);
}

// Follows the same path as sendMail, with the same text as body but no subject.
void FMKoofrLinkView::sendSms(const std::shared_ptr<kLink>& link)
{
    if (!link || !item)
        return;
    if (!kit::MessageComposer::canSendText()) {
        tellUser("", text("This device cannot send sms"));
        return;
    }
    event("sendSms");
    sms = std::make_shared<kit::MessageComposer>();
    sms->setMessageComposeDelegate(std::weak_ptr<kit::MessageComposeDelegate>(self()));
    sms->setBody(linkText(*link, *item));
    if (const auto owner = delegate.lock())
        owner->presentViewController(sms, true);
}

void FMKoofrLinkView::messageComposeViewControllerDidFinish(kit::MessageComposer&, kit::MessageComposeResult result)
{
    if (result == kit::MessageComposeResult::sent)
        event("linkSmsSent");
    else if (result == kit::MessageComposeResult::cancelled)
        event("linkSmsCanceled");
    // As with mail, the member is emptied before the dismissal and the local pointer holds the
    // composer meanwhile.
    auto composer = std::move(sms);
    if (const auto owner = delegate.lock(); owner && composer)
        owner->dismissViewController(composer, true);
}

// Needs only the link, not the item, because the copied text does not name it. The notice comes
// after the text has been handed to the pasteboard.
void FMKoofrLinkView::copyToClipboard(const std::shared_ptr<kLink>& link)
{
    if (!link)
        return;
    kit::Pasteboard::general().setString(clipboardText(*link));
    event("copyToClipboard");
    showCopiedNotice();
}

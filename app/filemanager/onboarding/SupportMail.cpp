/*
 * Prepares a mail composer with recipient and subject filled in, or shows an alert and hands back
 * null when the device cannot send mail.
 */
#include "app/filemanager/onboarding/SupportMail.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"

std::shared_ptr<kit::MailComposer> makeSupportMail(std::weak_ptr<kit::MailComposeDelegate> delegate)
{
    const auto& bundle = kit::Bundle::main();
    if (!kit::MailComposer::canSendMail()) {
        using popup_resources::text;
        // Without a delegate, OK merely dismisses the alert. The caller gets null and must not
        // present it.
        auto alert = std::make_shared<kit::AlertView>(text("Info"), text("_DLG_NO_MAIL_"),
            std::weak_ptr<kit::AlertViewDelegate>(), text("OK"), std::vector<std::string> {});
        alert->show();
        return nullptr;
    }
    auto& sd = FMSDCont::shared();
    auto mail = std::make_shared<kit::MailComposer>();
    mail->setMailComposeDelegate(std::move(delegate));
    mail->setToRecipients({ bundle.infoString("QuillonSupportAddress") });
    // A title "Files" and version "2.1" give "Files, version 2.1", which opens the subject.
    const std::string versionLine = kit::format("%@, version %@", sd.applicationTitle(), bundle.shortVersionString());
    mail->setSubject(
        kit::format("%@ support message (%@ - IOS %@)", versionLine, sd.machine(), kit::Device::systemVersion()));
    return mail;
}

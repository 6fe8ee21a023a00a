#pragma once

#include "kit/devices/MailComposer.h"

#include <memory>

// The support mail that the rating prompt and the settings screen offer: addressed to the support
// address alone, with the subject "<title>, version <version> support message (<model> - IOS
// <system version>)", no body and no attachment. Without a mail account the user is told so
// ("Info", "_DLG_NO_MAIL_") and there is no composer.
// Thread: main.
std::shared_ptr<kit::MailComposer> makeSupportMail(std::weak_ptr<kit::MailComposeDelegate> delegate);

/*
 * Turns a draft message into a panel, a file and a clean exit from the screen. loadView fills the
 * panel once from the draft, and its two buttons lead to the subclass's cancelTapped and
 * sendTapped. From there the subclass can call writeMessage to store the draft and finish to
 * dismiss the composer and report.
 */
#include "kit/devices/Composer.h"

#include "kit/devices/DeliveryNotice.h"
#include "kit/devices/SharingFolders.h"
#include "kit/devices/SharingPanel.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Device.h"

namespace kit {

namespace {

    // Adding 512 rounds to the nearest KB: 1535 bytes give 1 KB, 1536 give 2 KB.
    std::string sizeText(std::size_t bytes)
    {
        if (bytes < 1024)
            return std::to_string(bytes) + " bytes";
        return std::to_string((bytes + 512) / 1024) + " KB";
    }

} // namespace

Composer::Composer(std::string title, std::string sendTitle)
    : panelTitle(std::move(title))
    , sendTitle(std::move(sendTitle))
{
}

SharingPanel& Composer::panel()
{
    // Asking for the view gets loadView run, which creates the card; without it the pointer could
    // still be null.
    view();
    return *card;
}

void Composer::loadView()
{
    card = std::make_shared<SharingPanel>(panelTitle);
    // The panel belongs to this controller, which outlives its buttons' actions.
    card->setLeftButton("Cancel", [this] { cancelTapped(); });
    card->setRightButton(sendTitle, [this] { sendTapped(); });
    addRecipientRow(*card);
    card->addRow("Subject:", draft.subject);
    for (const auto& attachment : draft.attachments)
        card->addRow("Attached:", attachment.fileName + " · " + sizeText(attachment.data.size()) + " · " + attachment.mimeType);
    card->setPreviewText(draft.bodyIsHtml ? "(HTML)\n" + draft.body : draft.body);
    setView(std::make_shared<SharingBackdrop>(Device::screenBounds(), card, panelPlacement(false, false)));
}

void Composer::addRecipientRow(SharingPanel& shown)
{
    shown.addRow("To:", recipientsText());
}

std::string Composer::recipientsText() const
{
    std::string recipients;
    for (const auto& address : draft.toRecipients)
        recipients += (recipients.empty() ? "" : ", ") + address;
    return recipients;
}

// A draft without a subject is filed under the panel's title. The notice appears only after a
// successful write; a failure is logged and also returned to the caller.
Expected<std::string> Composer::writeMessage(const std::string& folder, const std::string& delivered) const
{
    const std::string text = composeMimeMessage(draft, Date::now());
    auto written = writeNewFile(folder, draft.subject.empty() ? panelTitle : draft.subject, "eml",
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (written)
        DeliveryNotice::show(delivered, *written);
    else
        logWarning("composer: " + written.error().message);
    return written;
}

void Composer::finish(std::function<void()> report)
{
    // A second tap during the dismissal ends here, so the report runs for the first call only.
    if (finished)
        return;
    finished = true;
    auto keepAlive = shared_from_this(); // the delegate usually lets go of the composer
    dismissViewController(true, [keepAlive, report = std::move(report)] { report(); });
}

} // namespace kit

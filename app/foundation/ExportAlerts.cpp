/*
 * Shows the user a one-button alert for an export that failed. Each public function picks the text
 * key of its failure; those about several projects or pictures first join the names into one
 * string for the message, and all of them end in the same helper, which builds and shows the
 * alert.
 */
#include "app/foundation/ExportAlerts.h"

#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"

namespace {

void tell(const std::string& message)
{
    // The empty delegate pointer means nobody is told when the alert is answered.
    auto alert = std::make_shared<NewAlertView>("", message, std::weak_ptr<kit::AlertViewDelegate>(),
        popup_resources::text("OK"), std::vector<std::string> {});
    alert->show();
}

// The message `key` with the names, separated by commas, in its place.
void tellListed(const char* key, const std::vector<std::string>& names)
{
    std::string listed;
    // "A" and "B" become "A, B"; the first name gets no comma because the string is still empty.
    for (const auto& name : names)
        listed += (listed.empty() ? "" : ", ") + name;
    tell(kit::format(popup_resources::text(key), listed));
}

} // namespace

namespace export_alerts {

void tellPdfNotMade()
{
    tell(popup_resources::text("_DLG_PDF_NOT_CREATED_"));
}

void tellPictureNotMade()
{
    tell(popup_resources::text("_DLG_PICTURE_NOT_CREATED_"));
}

void tellProjectNotCopied()
{
    tell(popup_resources::text("_DLG_PROJECT_NOT_COPIED_"));
}

void tellProjectsNotRead(const std::vector<std::string>& titles)
{
    tellListed("_DLG_PROJECTS_NOT_READ_", titles);
}

void tellPicturesNotAttached(const std::vector<std::string>& names)
{
    tellListed("_DLG_PICTURES_NOT_ATTACHED_", names);
}

} // namespace export_alerts

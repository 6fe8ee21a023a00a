#include "app/foundation/ExportAlerts.h"

#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"

namespace {

void tell(const std::string& message)
{
    auto alert = std::make_shared<NewAlertView>("", message, std::weak_ptr<kit::AlertViewDelegate>(),
        popup_resources::text("OK"), std::vector<std::string> {});
    alert->show();
}

} // namespace

namespace export_alerts {

void tellPdfNotMade()
{
    tell(popup_resources::text("_DLG_PDF_NOT_CREATED_"));
}

void tellProjectsNotRead(const std::vector<std::string>& titles)
{
    std::string listed;
    for (const auto& title : titles)
        listed += (listed.empty() ? "" : ", ") + title;
    tell(kit::format(popup_resources::text("_DLG_PROJECTS_NOT_READ_"), listed));
}

} // namespace export_alerts

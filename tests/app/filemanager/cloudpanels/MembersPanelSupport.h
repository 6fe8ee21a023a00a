#pragma once

#include "app/filemanager/cloudpanels/FMKoofrShareView.h"
#include "kit/devices/Analytics.h"
#include "tests/support/cloud/StandinProcess.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace test::members {

// The members panel's row at `index` once its list is laid out; none when it has no such row.
inline std::shared_ptr<CustomKoofrShareViewCell> row(FMKoofrShareView& panel, int index)
{
    panel.shareTableView().layoutIfNeeded();
    return std::dynamic_pointer_cast<CustomKoofrShareViewCell>(
        panel.shareTableView().cellForRowAtIndexPath({ 0, index }));
}

// The folder shared with the account of `token` as the service lists it to that account (its
// "import" mount, with the account's rights there); null when nothing is shared with it.
inline nlohmann::json importedShare(const test::cloud::StandinProcess& standin, const std::string& token)
{
    const auto mounts = standin.call("GET", "/api/v2/mounts", token).json();
    for (const auto& mount : mounts.value("mounts", nlohmann::json::array()))
        if (mount.value("type", "") == "import")
            return mount;
    return nullptr;
}

// How many "Cloud" events with this action the analytics recorded.
inline int cloudEvents(const std::string& action)
{
    int found = 0;
    for (const auto& hit : kit::analytics().recordedHits())
        found += hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "Cloud" && hit.action == action;
    return found;
}

} // namespace test::members

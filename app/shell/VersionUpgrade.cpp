// The root controller's version migration: thin operations over VersionMigration, which does the
// work, and what the migration leaves for the file manager screen.
#include "app/shell/MainViewController.h"

#include "app/foundation/FMSDCont.h"
#include "app/library/FMXml.h"

VersionMigration& MainViewController::versionMigration()
{
    if (!migration) {
        auto folders = DocumentFolders::inHome();
        folders.setRetinaDisplay(FMSDCont::shared().retinaDisplay());
        folders.setICloud(FMSDCont::shared().iCloud());
        migration = std::make_unique<VersionMigration>(std::move(folders));
    }
    return *migration;
}

void MainViewController::upgradeToNewVersion()
{
    if (versionMigration().upgradeToNewVersion()) {
        // Asked for by this application itself, so the screen performs it without asking the user.
        urlScheme = VersionMigration::kRebuildLocalStructureAction;
        urlSchemeIsOwn = true;
    }
}

bool MainViewController::upgradeTo500()
{
    return versionMigration().upgradeTo500();
}

bool MainViewController::upgradeTo505()
{
    return versionMigration().upgradeTo505();
}

bool MainViewController::upgradeFolderTo505(const CatalogueElement& folder, FMXml& xml)
{
    return versionMigration().upgradeFolderTo505(folder, xml);
}

bool MainViewController::upgradeTo600()
{
    return versionMigration().upgradeTo600();
}

std::optional<std::string> MainViewController::catalogueKeptAsideBeforeStart()
{
    return migration ? migration->damagedCatalogue() : std::nullopt;
}

std::vector<std::string> MainViewController::projectsLeftBehindBeforeStart()
{
    return migration ? migration->projectsLeftBehind() : std::vector<std::string> {};
}

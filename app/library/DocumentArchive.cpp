/*
 * Packs the library into one zip and brings such a zip back into a catalogue and its store. On the
 * way out, planExport fixes the catalogue text and the document paths, and writeArchive works from
 * that plan without reading the catalogue again. On the way in, extract unpacks into a folder and
 * importExtracted walks the catalogue found there with an Importer, which makes folders and moves
 * files into the store. A single document that cannot be taken along is passed over, while trouble
 * with the archive as a whole ends in a numbered error. importExtracted clears the extraction
 * folder on success too, so a second import needs a new extract.
 */
#include "app/library/DocumentArchive.h"

#include "app/library/CatalogueCodec.h"
#include "app/library/FMFileManager.h"
#include "app/library/FMXml.h"
#include "app/library/Packager.h"
#include "app/library/StoreNames.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Begins the paths by which imported folders are looked up, while insertion starts from
// getLocalRootKey. Both have to mean the same root, or a folder already there would not be found.
constexpr const char* kLocalRootTitle = "Local";

// The titles of the folders from the top level down to `element`; empty for the `XML` element.
std::vector<std::string> folderTitles(const CatalogueElement& element)
{
    // Collected from the element upwards, then reversed: Inner, Outer, Local becomes Local, Outer,
    // Inner.
    std::vector<std::string> titles;
    for (const auto* folder = &element; folder && folder->isFolder(); folder = folder->parent())
        titles.push_back(folder->attribute("title"));
    std::reverse(titles.begin(), titles.end());
    return titles;
}

bool allSafe(const std::vector<std::string>& names)
{
    return std::all_of(names.begin(), names.end(), [](const std::string& name) { return isSafeDiskName(name); });
}

std::string joined(const std::vector<std::string>& components, const std::string& name)
{
    std::string path;
    for (const auto& component : components)
        path = kit::appendPathComponent(path, component);
    return kit::appendPathComponent(path, name);
}

// Passcodes and cloud hashes stay on the device: an archive is handed to other applications.
void removeSecrets(CatalogueElement& element)
{
    // Works in place on the tree it is given, so the caller passes a clone. A passcode attribute
    // is blanked where it exists, and a folder without one does not gain it.
    if (element.isFolder()) {
        if (element.hasAttribute("password"))
            element.setAttribute("password", "");
        if (element.hasAttribute("passwordType"))
            element.setAttribute("passwordType", "0");
    } else if (element.name() == "File") {
        element.removeAttribute("koofrHash");
    }
    for (std::size_t index = 0; index < element.childCount(); ++index)
        removeSecrets(element.child(index));
}

void planFolder(const CatalogueElement& folder, const DocumentFolders& folders, DocumentArchive::ExportPlan& plan)
{
    const auto titles = folderTitles(folder);
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& child = folder.child(index);
        if (child.isFolder()) {
            planFolder(child, folders, plan);
            continue;
        }
        if (child.name() != "File")
            continue;
        // The titles and the disk name are checked one by one before they are joined, because in
        // the joined path a slash held by a title would look like a separator. The false picks the
        // user-data root whatever the cloud switch says.
        const auto& diskName = child.attribute("file");
        const auto entryName = joined(titles, diskName);
        const auto source = allSafe(titles) && isSafeDiskName(diskName)
            ? folders.resolve(false, kit::appendPathComponent(DocumentFolders::kDocumentsFolderName, entryName))
            : std::nullopt;
        if (source)
            plan.documents.push_back({ *source, entryName });
        else
            ++plan.unnamed;
    }
}

// Whether `base`/components/name is a regular file reached through real directories only.
bool plainFileBeneath(fs::path base, const std::vector<std::string>& components, const std::string& name)
{
    // symlink_status does not follow links, so a link fails the test even when it leads to the
    // right kind of item. The directories are tested one at a time because the system follows
    // links in the middle of a path.
    std::error_code error;
    for (const auto& component : components) {
        base /= component;
        if (!fs::is_directory(fs::symlink_status(base, error)))
            return false;
    }
    return fs::is_regular_file(fs::symlink_status(base / name, error));
}

// One import: the archive's catalogue read, the screen's catalogue changed.
class Importer final {
public:
    Importer(std::string folder, FMXml& catalogue, const FMFileManager& files)
        : folder(std::move(folder))
        , catalogue(catalogue)
        , files(files)
    {
    }

    // From the last child to the first, each inserted at the top: the archive's order ends up in
    // front of what the destination held.
    void importFolder(const CatalogueElement& element)
    {
        // A refused title also rules out what lies below the folder, since the title lists of its
        // subfolders contain it. The catalogue's top element has no titles and leads to the local
        // root itself.
        const auto titles = folderTitles(element);
        if (!allSafe(titles)) {
            kit::logWarning("Archive: skipped a folder whose title cannot name a directory");
            return;
        }
        const auto destination = destinationFor(titles);
        if (!destination)
            return;
        // With children A, B and C the inserts run C, B, A at position 0, which leaves A, B, C
        // ahead of the older items. A subfolder that exists already keeps its place.
        for (std::size_t index = element.childCount(); index-- > 0;) {
            const auto& child = element.child(index);
            if (child.isFolder())
                importFolder(child);
            else if (child.name() == "File")
                importDocument(child, titles, *destination);
        }
    }

    // Counts documents that reached both the store and the catalogue; folders made on the way are
    // not included.
    int added = 0;

private:
    // The folder below the local root at the archive's path, made where missing.
    std::optional<int> destinationFor(const std::vector<std::string>& titles)
    {
        int destination = catalogue.getLocalRootKey();
        if (destination == 0) {
            kit::logWarning("Archive: the library has no local root to import into");
            return std::nullopt;
        }
        std::string path = kLocalRootTitle;
        for (const auto& title : titles) {
            path = kit::appendPathComponent(path, title);
            // A folder found under the path is used again, so the archive's documents join what it
            // holds. A document found there ends this branch, since its file occupies the path a
            // directory would need.
            if (const auto* item = catalogue.getItemAtPath(path)) {
                if (!item->isFolder()) {
                    kit::logWarning(kit::format("Archive: a document holds the folder name %@", path));
                    return std::nullopt;
                }
                destination = item->intAttribute("key");
                continue;
            }
            destination = insertFolder(destination, title);
            if (destination == 0)
                return std::nullopt;
        }
        return destination;
    }

    int insertFolder(int parentKey, const std::string& title)
    {
        // The entry comes first because the directory paths are read back through its key. Colour,
        // passcode and picture of the archived folder are not taken over. If a directory cannot be
        // made, the entry goes again, and the 0 returned makes the caller skip the folder's
        // contents.
        const int key = catalogue.insertFolderToFolder(parentKey,
            { .title = title,
                .color = 0,
                .thumbnail = "",
                .iCloud = false,
                .password = "",
                .passwordType = 0,
                .permissions = 0 },
            0);
        const auto path = key == 0 ? std::nullopt : catalogue.getFolderPath(key);
        if (!path)
            return 0;
        const bool made
            = files.createDirectory(kit::appendPathComponent(DocumentFolders::kDocumentsFolderName, *path), false)
            && files.createDirectory(kit::appendPathComponent(DocumentFolders::kThumbnailsFolderName, *path), false);
        if (!made) {
            catalogue.removeFolderWithKey(key);
            return 0;
        }
        return key;
    }

    void importDocument(const CatalogueElement& file, const std::vector<std::string>& titles, int destination)
    {
        const auto& diskName = file.attribute("file");
        // An entry whose document was left out of the export ends here, before the catalogue or
        // the store has changed.
        if (!isSafeDiskName(diskName) || !plainFileBeneath(folder, titles, diskName)) {
            kit::logWarning(kit::format("Archive: no document %@ in the archive", joined(titles, diskName)));
            return;
        }
        // The free name can differ from the archived one, and the title below is cut from it, so
        // that title and file name stay in step.
        const auto name = catalogue.getAvailableFileNameInsideFolder(destination, diskName);
        const auto target
            = name ? catalogue.getFullPath(DocumentFolders::kDocumentsFolderName, destination, *name) : std::nullopt;
        if (!target || !files.importFile((fs::path(folder) / joined(titles, diskName)).string(), *target, false))
            return;
        // The thumbnail stays empty because the archive carries none. A missing or unreadable size
        // becomes 0.
        CatalogueFileFields fields;
        fields.title = kit::deletingPathExtension(*name);
        fields.color = file.intAttribute("color");
        fields.file = *name;
        fields.modifiedDate = file.attribute("modified");
        fields.fileSize = file.uint64Attribute("fileSize").value_or(0);
        fields.thumbnail = "";
        fields.note = file.attribute("note");
        fields.curlAngle = file.intAttribute("curlAngle");
        fields.customData = file.optionalAttribute("customData");
        if (catalogue.insertFileToFolder(destination, fields, 0) == 0) {
            files.deleteFile(*target, false); // never a file the catalogue does not name
            return;
        }
        ++added;
    }

    std::string folder;
    FMXml& catalogue;
    const FMFileManager& files;
};

} // namespace

std::string DocumentArchive::archivePath()
{
    return kit::appendPathComponent(kit::temporaryFolder(), kArchiveFileName);
}

std::string DocumentArchive::extractionFolder()
{
    return kit::appendPathComponent(kit::temporaryFolder(), kExtractionFolderName);
}

DocumentArchive::ExportPlan DocumentArchive::planExport(const CatalogueTree& catalogue, const DocumentFolders& folders)
{
    // The secrets leave a clone before it is encoded, while the document walk reads the live tree.
    // The two agree on paths because removeSecrets changes neither titles nor file names.
    ExportPlan plan;
    auto copy = catalogue.xmlDocument().clone();
    removeSecrets(*copy);
    plan.catalogue = CatalogueCodec::write(*copy);
    planFolder(catalogue.xmlDocument(), folders, plan);
    return plan;
}

kit::Expected<DocumentArchive::ExportResult> DocumentArchive::writeArchive(
    const ExportPlan& plan, const std::string& path, const std::function<void(int, int)>& progress)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    Packager packager;
    if (!packager.createZipFile2(path))
        return kit::fail(kErrorDomain, 1, kit::format("the archive %@ cannot be created", path));
    // The catalogue copy goes in through a file of its own, beside the archive, removed at once.
    const std::string catalogueFile = path + ".Files.xml";
    // If this fails, the document loop is skipped, but the zip is still closed below before it is
    // deleted.
    const bool catalogueAdded = kit::writeFileAtomically(catalogueFile, std::string_view(plan.catalogue))
        && packager.addFileToZip(catalogueFile, kCatalogueEntryName);
    fs::remove(catalogueFile, error);

    // Starts from the documents the plan could not name: 2 of those and 1 link met in the loop
    // give 3 missing.
    ExportResult result { plan.unnamed };
    const int count = static_cast<int>(plan.documents.size());
    for (int index = 0; catalogueAdded && index < count; ++index) {
        const auto& document = plan.documents[static_cast<std::size_t>(index)];
        // A link may point anywhere on the device; what it names is not the library's to hand out.
        if (fs::is_symlink(fs::symlink_status(document.source, error))
            || !packager.addFileToZip(document.source, document.entryName)) {
            kit::logWarning(kit::format("Archive: %@ left out", document.entryName));
            ++result.missing;
        }
        // Documents left out count as well, so three documents report 1, 2 and 3 of 3.
        if (progress)
            progress(index + 1, count);
    }
    // Closing stands first in the condition so that it also happens when the catalogue could not
    // be added; the file is removed after that.
    if (!packager.closeZipFile2() || !catalogueAdded) {
        fs::remove(path, error);
        return kit::fail(kErrorDomain, 2, kit::format("the archive %@ could not be written", path));
    }
    return result;
}

kit::Expected<void> DocumentArchive::extract(
    const std::string& path, const std::string& folder, std::shared_ptr<PackagerDelegate> listener)
{
    std::error_code error;
    // Cleared before the checks, so that a missing or unreadable archive does not leave an earlier
    // run's files to be imported.
    fs::remove_all(folder, error);
    if (!fs::is_regular_file(path, error))
        return kit::fail(kErrorDomain, 3, kit::format("no archive at %@", path));
    Packager packager;
    packager.setDelegate(std::move(listener));
    if (!packager.unzipOpenFile(path))
        return kit::fail(kErrorDomain, 4, kit::format("%@ is not an archive", path));
    kit::logInfo(kit::format("num files = %d", packager.numFiles()));
    // The result is kept while the archive is closed and deleted. The received file goes even when
    // an entry was refused, so another attempt needs a new copy of it.
    const bool extracted = packager.unzipFileTo(folder, true);
    static_cast<void>(packager.unzipCloseFile());
    fs::remove(path, error);
    if (!extracted) {
        fs::remove_all(folder, error);
        return kit::fail(kErrorDomain, 5, kit::format("an entry of %@ was refused", path));
    }
    return {};
}

kit::Expected<int> DocumentArchive::importExtracted(
    const std::string& folder, FMXml& catalogue, const FMFileManager& files)
{
    std::error_code error;
    const auto cataloguePath = fs::path(folder) / kCatalogueEntryName;
    // A link under the catalogue's name counts as no catalogue, so reading does not follow it out
    // of the folder.
    const auto bytes = fs::is_regular_file(fs::symlink_status(cataloguePath, error))
        ? kit::readFileContents(cataloguePath.string())
        : std::nullopt;
    auto tree = bytes
        ? CatalogueCodec::read(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))
        : kit::Expected<std::unique_ptr<CatalogueElement>>(
            kit::fail(kErrorDomain, 6, "the archive holds no catalogue"));
    // A missing catalogue arrives here as error 6 and leaves as error 7 with its message appended,
    // the same way as one that cannot be decoded.
    if (!tree) {
        fs::remove_all(folder, error);
        return kit::fail(kErrorDomain, 7, "the archive's catalogue cannot be read: " + tree.error().message);
    }
    const CatalogueTree archived(std::move(*tree));
    Importer importer(folder, catalogue, files);
    importer.importFolder(archived.xmlDocument());
    fs::remove_all(folder, error);
    return importer.added;
}

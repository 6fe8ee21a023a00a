// Feeds arbitrary bytes to the catalogue reader, walks what it accepted the way the store and the
// screen do, and checks that whatever was read writes back to bytes that read as the same tree.
#include "app/library/CatalogueCodec.h"
#include "app/library/FMXml.h"
#include "app/library/StorePaths.h"
#include "kit/foundation/Log.h"

#include <cstdlib>
#include <functional>
#include <string_view>

namespace {

// Visits depth first, a parent before its children, and recurses as deep as the tree is nested.
void walk(const CatalogueElement& element, const std::function<void(const CatalogueElement&)>& visit)
{
    visit(element);
    for (std::size_t index = 0; index < element.childCount(); ++index)
        walk(element.child(index), visit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto quiet = kit::setLogSink([](kit::LogLevel, std::string_view) {});
    static const DocumentFolders folders("/nonexistent/quillon-fuzz");
    auto tree = CatalogueCodec::read(std::span(data, size));
    // Bytes the reader refuses are an ordinary outcome: the run ends here without a finding.
    if (!tree)
        return 0;
    // The tree is moved in, so from here on it is reached through the catalogue and no longer
    // through `tree`.
    const FMXml catalogue(std::move(*tree), folders, {});
    const StorePaths paths(folders, catalogue);
    // The lookups' results are dropped: they only have to survive the keys and names the input
    // brought.
    walk(catalogue.xmlDocument(), [&](const CatalogueElement& element) {
        const int key = element.intAttribute("key");
        if (element.isFolder()) {
            (void)catalogue.getFolderPath(key);
            (void)catalogue.getPermissionsForFolderWithKey(key);
            (void)catalogue.getRootForFolderWithKey(key);
            (void)catalogue.getFileKeyForFolder(key);
            (void)paths.getFullFolderPathWithKey(key);
            if (const auto folder = getFolderFromXMLElement(element))
                (void)paths.getFullFolderThumbnailImagePath(*folder);
            // A path the catalogue built itself is looked up again, though the item found is not
            // compared with this element.
            if (const auto path = catalogue.getFullPath(key, element.attribute("title")))
                (void)catalogue.getItemAtPath(*path);
        } else if (const auto file = getFileFromXMLElement(element)) {
            (void)paths.getFullThumbnailPathOfFile(*file, catalogue.getParentKey(key));
        }
    });
    kit::Value::Array list;
    catalogue.getListOfFilesInFolder(0, 127, "", list, folders);
    (void)catalogue.getLocalRoot();
    (void)CatalogueTree::getNewFolderKey(1, catalogue.xmlDocument());

    // Kept in a variable because the span below only points at these bytes.
    const auto written = catalogue.xmlData();
    const auto reread
        = CatalogueCodec::read(std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
    // Trees are compared, not bytes, so the writer may lay the text out differently from the
    // input. A second read that is refused counts as a failure too.
    if (!reread || !(*reread)->sameTree(catalogue.xmlDocument()))
        std::abort();
    return 0;
}

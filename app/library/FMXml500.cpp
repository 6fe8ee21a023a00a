/*
 * Builds the older layout's catalogue on the tree and operations of FMXml. `initWithData` turns
 * bytes into a tree, or falls back to the empty one, and hands it to the constructor. `addFolder`
 * then appends folders directly under the root, and the inherited document operations fill them by
 * folder key. The free-name search is also FMXml's; only the default name and the test for a copy
 * number are supplied here.
 */
#include "app/library/FMXml500.h"

#include "app/library/CatalogueCodec.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

namespace {

std::unique_ptr<CatalogueElement> emptyTree()
{
    const std::string_view empty = FMXml500::kEmptyCatalogue;
    auto tree = CatalogueCodec::read(std::span(reinterpret_cast<const std::uint8_t*>(empty.data()), empty.size()));
    KIT_ASSERT(tree);
    return std::move(*tree);
}

// Whether the word's leading digits read as a number of at least 1.
bool countsCopies(std::string_view word)
{
    // The digit test also refuses a signed word such as "+3", whatever number it reads as.
    return kit::intValue(word) >= 1 && word.front() >= '0' && word.front() <= '9';
}

} // namespace

FMXml500::FMXml500(std::unique_ptr<CatalogueElement> xmlElement, const DocumentFolders& folders)
    : FMXml(std::move(xmlElement), folders, {})
{
}

std::unique_ptr<FMXml500> FMXml500::initWithData(
    std::optional<std::span<const std::uint8_t>> bytes, const DocumentFolders& folders)
{
    // Absent bytes become a successful result holding null, so the next line must test both the
    // result and the pointer in it.
    auto tree = bytes ? CatalogueCodec::read(*bytes) : kit::Expected<std::unique_ptr<CatalogueElement>>(nullptr);
    return std::make_unique<FMXml500>(tree && *tree ? std::move(*tree) : emptyTree(), folders);
}

int FMXml500::addFolder(std::string_view title, int color, std::optional<std::string_view> thumbnail, bool iCloud,
    std::optional<std::string_view> password, int passwordType)
{
    changing();
    const auto optionalText
        = [](std::optional<std::string_view> text) { return text ? std::optional<std::string>(*text) : std::nullopt; };
    // An absent or empty thumbnail passes, but an empty title is refused; either refusal comes
    // before a key is drawn or an element made.
    if (refusesName(std::string(title), true, "folder title")
        || refusesName(optionalText(thumbnail), false, "thumbnail name"))
        return 0;
    const int key = getNewFolderKey(1, xmlDocument());
    auto folder = std::make_unique<CatalogueElement>("Folder");
    folder->setAttribute("key", kit::format("%d", key));
    folder->setAttribute("title", title);
    folder->setAttribute("color", kit::format("%d", color));
    folder->setAttribute("thumbnail", thumbnail.value_or(""));
    folder->setAttribute("iCloud", iCloud ? "YES" : "NO");
    folder->setAttribute("password", password.value_or(""));
    folder->setAttribute("passwordType", kit::format("%d", passwordType));
    // Key 0 addresses the top of the tree.
    editableFolder(0)->appendChild(std::move(folder));
    return key;
}

std::optional<std::string> FMXml500::getAvailableFileNameInsideFolder(
    int folderKey, std::string_view name, std::span<const std::string> planned) const
{
    // Projects of the older layout were all "qlf" files; an untitled one is a "Project".
    std::string wanted(name);
    // ".qlf" counts as only an extension and becomes the localised "Project" plus ".qlf"; "." and
    // ".a.b" do not and are used as given.
    const bool onlyExtension = name.size() > 1 && name.front() == '.' && name.find('.', 1) == std::string_view::npos;
    if (name.empty() || onlyExtension)
        wanted = kit::format("%@.%@", kit::Bundle::main().localizedString("Project", {}, "Quillon"),
            onlyExtension ? name.substr(1) : std::string_view("qlf"));
    // If "Kitchen 3.qlf" is taken, the search restarts at "Kitchen 2.qlf", so the result can have
    // a lower number.
    return freeFileName(folderKey, wanted, countsCopies, planned);
}

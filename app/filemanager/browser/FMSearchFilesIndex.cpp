/*
 * Flattens a catalogue tree into a list of entries and one long text of folded titles. The
 * constructor walks the tree once; add() appends each title and notes where it lies, and matches()
 * looks only at that stretch. The comparison is exact, so the searched text must go through fold()
 * too.
 */
#include "app/filemanager/browser/FMSearchFilesIndex.h"

#include "app/filemanager/browser/FMFolderView.h"
#include "kit/foundation/Text.h"

#include <algorithm>

FMSearchFilesIndex::FMSearchFilesIndex(std::shared_ptr<const CatalogueTree> snapshot)
    : tree(std::move(snapshot))
{
    addFolder(tree->xmlDocument(), 0);
}

// Key 0 comes only from the constructor and marks the root, which gets no entry itself.
void FMSearchFilesIndex::addFolder(const CatalogueElement& folder, int key)
{
    if (key > 0 && FMFolderView::isPackageFromName(folder.attribute("title"))) {
        add(Kind::package, folder);
        return; // what a package holds is never searched
    }
    if (key > 0)
        add(Kind::folder, folder);
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& child = folder.child(index);
        if (!child.isFolder())
            add(Kind::document, child);
        else if (const int childKey = child.intAttribute("key"); childKey != 0) // key 0: the whole catalogue
            addFolder(child, childKey);
    }
}

void FMSearchFilesIndex::add(Kind kind, const CatalogueElement& element)
{
    if (!element.hasAttribute("title"))
        return;
    const std::string folded = fold(element.attribute("title"));
    // The start is read before the title is appended: after "notes", "work" gets start 5 and
    // length 4. Offsets stay valid when the text grows.
    list.push_back({ kind, &element, titles.size(), folded.size() });
    titles += folded;
}

// An empty text matches every entry.
bool FMSearchFilesIndex::matches(const Entry& entry, std::string_view foldedText) const
{
    return std::string_view(titles).substr(entry.titleStart, entry.titleLength).find(foldedText)
        != std::string_view::npos;
}

std::string FMSearchFilesIndex::fold(std::string_view text)
{
    // Plain ASCII, most titles, is lowered here: the root locale maps it the same way, without
    // ICU's setup per call.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return kit::lowercased(text, "root");
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

#pragma once

#include "kit/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The naming rules of the document store: which text may enter the catalogue, which names may
// become a file or folder on disk, copy titles and thumbnail file names. Names come from outside
// (users, the cloud, computers on the network, archives, old catalogues), so every entry point of
// the store runs them through these rules. Thread: any.

// `text` with everything XML 1.0 cannot hold removed: control characters other than tab, line
// feed and carriage return, U+FFFE and U+FFFF. Malformed UTF-8 becomes U+FFFD. One such character
// in one attribute would otherwise make the whole catalogue unreadable.
std::string xmlSafeText(std::string_view text);

// Whether `name` can be one component of a path under a data root: not empty, not "." or "..",
// no "/" and no NUL, at most 255 bytes (the longest file name the disk takes) and text the
// catalogue can hold unchanged.
bool isSafeDiskName(std::string_view name);

// Whether a document title may enter the catalogue. A title names the files made from the document
// ("<title>.pdf" in the temporary folder when it is exported), so it holds no "/" and no NUL and is
// not "." or "..". The empty title (an untitled document) is allowed.
bool isSafeTitle(std::string_view title);

// The title of a copy of an item titled `title` in a pane that shows `shownTitles`: "Plan" gives
// "Plan copy", then "Plan copy 1", "Plan copy 2" ... while the pane shows the candidate. A copy of
// a copy counts on from the original ("Plan copy" gives "Plan copy 1" again). A document package
// folder ("Report.pages") keeps its extension after the copy marker. `copyWord` is the localised
// word for "copy".
std::string titleForCopyOf(
    std::string_view title, bool isPackageFolder, std::span<const std::string> shownTitles, std::string_view copyWord);

// "Thumbnail_<yyyyMMdd_hhmmss>_<nine digits>.png" for the local time `moment` (hours on the
// 12-hour clock, no day-half marker) and `randomNumber` modulo 999999999.
std::string thumbnailFileName(kit::Date moment, std::uint32_t randomNumber);

// A folder title with the extension "pages", "numbers" or "key" (any case) is a document package:
// it counts as one document and is copied and opened like one.
bool isPackageFromName(std::string_view title);

// The canonical composed form (NFC), so "é" typed as one or as two code points names the same
// item: computers and the disk may hand either form.
std::string composedText(std::string_view text);

// The composed form in lower case: the names the cloud holds as one, whatever letter case or
// Unicode form each came in, give the same text.
std::string caselessComposedText(std::string_view text);

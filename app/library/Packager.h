#pragma once

#include "app/library/PackagerDelegate.h"
#include "app/library/ZipExtraction.h"
#include "app/library/ZipHandles.h"

#include <memory>
#include <string>

// Writes and reads zip archives by file-system path, for the document archive, photo imports and
// exports. One object per job: either write (`createZipFile2`, `addFileToZip` per file,
// `closeZipFile2`) or read (`unzipOpenFile`, `unzipFileTo`, `unzipCloseFile`). Entries are
// deflated at the default level, dated from their files, never encrypted; names that are not plain
// ASCII are marked as UTF-8 so other programs read them as written.
//
// Extraction never writes outside its target folder, through a symbolic link or past the limits
// (see ExtractionLimits and the free space of the target's file system), and ends at the first
// entry that is refused or fails, reporting why through the delegate.
//
// The delegate is held strongly for the life of the job. A write failure (a full disk) makes the
// add that met it, and the close of that archive, answer false. Releasing the object finishes an
// archive still being written. Thread: any; one thread at a time, the delegate called on it.
class Packager final {
public:
    explicit Packager(ExtractionLimits limits = {});
    ~Packager() = default;
    Packager(const Packager&) = delete;
    Packager& operator=(const Packager&) = delete;

    void setDelegate(std::shared_ptr<PackagerDelegate> delegate) { packagerDelegate = std::move(delegate); }
    const std::shared_ptr<PackagerDelegate>& delegate() const { return packagerDelegate; }
    // The entry count of the archive opened for reading.
    int numFiles() const { return entryCount; }

    // Starts a new, empty archive at `path`, replacing any file there.
    [[nodiscard]] bool createZipFile2(const std::string& path);
    // Adds the whole file at `sourcePath` as the entry `newname` ("/" between folders). The file is
    // read into memory and deflated (on several threads) before the entry is opened, so an
    // unreadable one leaves no entry behind.
    [[nodiscard]] bool addFileToZip(const std::string& sourcePath, const std::string& newname);
    // Writes the central directory and forgets the archive; false when there was none, a write
    // failed on the way, or finishing failed.
    [[nodiscard]] bool closeZipFile2();

    // Opens an archive for reading, counts its entries and reports the count.
    [[nodiscard]] bool unzipOpenFile(const std::string& path);
    // Extracts every entry beneath `folder` (made when missing). True when it ran past the last
    // entry or the delegate stopped it; `unzipFileComplete` is reported last in every case.
    [[nodiscard]] bool unzipFileTo(const std::string& folder, bool overWrite);
    // True when nothing was open or the archive closed.
    [[nodiscard]] bool unzipCloseFile();

private:
    PackagerDelegate& delegateOrDefault();

    ZipFileHandle zipHandle;
    UnzFileHandle unzHandle;
    std::shared_ptr<PackagerDelegate> packagerDelegate;
    ExtractionLimits limits;
    int entryCount = 0;
    bool writeFailed = false;
};

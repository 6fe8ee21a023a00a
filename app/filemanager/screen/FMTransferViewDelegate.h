#pragma once

class DocumentLibrary;

// What a document-archive transfer asks of the file manager screen and tells it. Thread: main.
class FMTransferViewDelegate {
public:
    virtual ~FMTransferViewDelegate() = default;

    // The library the screen shows, whose catalogue an export reads and to which an import adds.
    virtual DocumentLibrary& documentLibrary() = 0;
    // The export has ended (the archive was offered, or could not be made).
    virtual void createArchiveComplete() = 0;
    // The import has ended, with or without documents added.
    virtual void extractArchiveComplete() = 0;
};

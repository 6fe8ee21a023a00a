#pragma once

class FMXml;

// What a document-archive transfer asks of the file manager screen and tells it. Thread: main.
class FMTransferViewDelegate {
public:
    virtual ~FMTransferViewDelegate() = default;

    // The screen's catalogue, which an export reads and an import adds to.
    virtual FMXml& getXMLTree() = 0;
    // The export has ended (the archive was offered, or could not be made).
    virtual void createArchiveComplete() = 0;
    // The import has ended, with or without documents added.
    virtual void extractArchiveComplete() = 0;
};

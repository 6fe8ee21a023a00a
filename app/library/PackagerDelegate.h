#pragma once

#include <string>

class Packager;

// What a `Packager` tells its owner while it extracts. Every operation is optional: the default
// bodies give the answer the wrapper assumes when no one answers. The calls arrive on the thread
// that runs the extraction.
class PackagerDelegate {
public:
    virtual ~PackagerDelegate() = default;

    // An extraction step failed or an entry was refused; `message` is one of the wrapper's
    // literal texts.
    virtual void errorMessage(const std::string& message) { (void)message; }
    // An entry's file exists already and overwriting was not asked for: whether to replace it.
    virtual bool overWriteOperation(const std::string& path)
    {
        (void)path;
        return true;
    }
    // An archive was opened for reading with this many entries.
    virtual void numFilesInZip(int count) { (void)count; }
    // An entry was extracted; its name relative to the target folder, with "/" separators.
    virtual void unzippedFile(const std::string& name) { (void)name; }
    // The extraction ended, well or not; always its last call.
    virtual void unzipFileComplete(Packager& packager) { (void)packager; }
    // Asked before each entry; false ends the extraction there, as a success.
    virtual bool hasAvailableSpace() { return true; }
};

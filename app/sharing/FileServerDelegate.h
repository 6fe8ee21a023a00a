#pragma once

#include <string>

// What the sharing controller asks of the file manager screen and reports to it: whether a
// computer may come in, the traffic that keeps the device awake, the documents being copied, and
// warnings. The catalogue's side is `FileServerCatalogue`.
//
// Thread: the caller's, a server thread or the main thread: an implementation that shows anything
// posts it to the main thread. The controller holds none of its locks during these calls.
class FileServerDelegate {
public:
    virtual ~FileServerDelegate() = default;

    // Once per address not seen before; `name` may be empty.
    virtual void canConnectToIp(const std::string& address, const std::string& name) = 0;
    // The computer asked about gave up waiting for the answer: the question goes. A computer that
    // comes back is asked again.
    virtual void computerGaveUp(const std::string& address) = 0;
    // Traffic: "AFP" for AFP requests, "SMB" for SMB replies. The traffic reports and the two
    // below come at most once per turn of the main loop with the same text, so a fast copy does
    // not flood it; a new text comes at once.
    virtual void messageReceived(const std::string& server) = 0;
    // "AFP" for every keep-alive; ignored unless overridden.
    virtual void tickleReceived(const std::string&) { }
    virtual void showWarningMessage(const std::string& text) = 0;
    virtual void writingFileAtPath(const std::string& path) = 0;
    virtual void readingFileAtPath(const std::string& path) = 0;
};

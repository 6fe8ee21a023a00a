#pragma once

#include "kit/foundation/Value.h"

#include <functional>
#include <string>

class CloudSynchroniser;

// The cloud side of a folder deleted on this device: the folder goes only with the documents this
// device knew in it. The folder is listed at every depth first; when it holds nothing but those
// documents, each still the cloud version this device last saw, it goes whole; otherwise only
// those documents go, each while it is still that version, and the folder stays with what another
// device put there since, to come down again. A listing that gets no answer removes nothing.
// Thread: main.
class CloudFolderRemoval final {
public:
    // `folderPath`: the folder's local path; `known`: dictionaries of a document's path inside the
    // folder ("path", "Sub/Note.qlf") and the cloud version seen ("koofrHash"). `done` is called
    // once, after the last answer, with whether every request was answered.
    static void run(CloudSynchroniser& owner, const std::string& folderPath, const kit::Value::Array& known,
        std::function<void(bool answered)> done);
};

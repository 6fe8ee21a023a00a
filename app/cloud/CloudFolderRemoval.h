#pragma once

#include "kit/foundation/Value.h"

#include <functional>
#include <string>
#include <string_view>

class CloudSynchroniser;

// The cloud side of a folder deleted on this device: the folder goes only with the documents this
// device knew in it. It is first renamed aside, to a name of its own beside it: from then on no
// device that knows the folder by its name can put anything into what is removed, so the listing
// taken next (at every depth) is all the removal can take. When the folder holds nothing but those
// documents, each still the cloud version this device last saw, it goes whole; otherwise only those
// documents go, each while it is still that version, and the folder is renamed back with what
// another device put there, to come down again. A rename or listing that gets no answer removes
// nothing; a run that ended after the rename finds the folder under its aside name, and so does a
// run after one whose rename back or whole delete got no answer. Other devices keep the folder
// under its own name meanwhile: the aside name is this device's step, not a name the folder is
// given.
// Thread: main.
class CloudFolderRemoval final {
public:
    enum class Outcome {
        done, // every request answered as asked
        failed, // some request unanswered or refused, the folder under its own name or gone
        leftAside, // the folder may still be under its aside name: the removal must run again
    };

    // A fresh aside name for the folder `title`, unlike any a user or another removal gives.
    static std::string asideName(const std::string& title);
    // Whether `name` is a folder's aside name: a comparison never brings such a folder down.
    static bool isAsideName(std::string_view name);
    // `path` ("Local/Archive.removing-1a2b3c4d/Note.qlf") with each aside name in it given back as
    // the folder's own ("Local/Archive/Note.qlf").
    static std::string withOwnNames(const std::string& path);

    // `folderPath`: the folder's local path; `aside`: its aside name; `known`: dictionaries of a
    // document's path inside the folder ("path", "Sub/Note.qlf") and the cloud version seen
    // ("koofrHash"). `done` is called once, after the last answer.
    static void run(CloudSynchroniser& owner, const std::string& folderPath, const std::string& aside,
        const kit::Value::Array& known, std::function<void(Outcome)> done);
};

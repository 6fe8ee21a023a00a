#pragma once

#include "kit/foundation/Value.h"

#include <string>
#include <vector>

class CloudSynchroniser;

// The copies of new content that replacing uploads left in the cloud beside a document
// ("NAME.upload") and could not remove yet: one whose removal got no answer, one that became the
// document's only complete cloud copy when its rename failed, or one an earlier run may have sent.
// Each is kept for its document (file and folder key) with the content hash it must still have to
// be removed, so that a copy that has since become another device's is never touched. Stored with
// the settings for the signed-in user, so that a restart leaves none behind. Thread: main.
class CloudLeftoverCopies final {
public:
    static constexpr const char* kLeftoversKey = "koofrLeftoverCopies";
    static constexpr const char* kLeftoversUserKey = "koofrLeftoverCopiesUserID";
    // The copies of accounts signed out since, each beside its user's id under "userID".
    static constexpr const char* kSetAsideKey = "koofrLeftoverCopiesOfOtherAccounts";

    // A cloud file named by its local path, with the content hash it must still have to be removed.
    struct Copy {
        std::string path;
        std::string hash;
        bool operator==(const Copy&) const = default;
    };

    explicit CloudLeftoverCopies(CloudSynchroniser& owner);
    CloudLeftoverCopies(const CloudLeftoverCopies&) = delete;
    CloudLeftoverCopies& operator=(const CloudLeftoverCopies&) = delete;

    // Kept once; a copy without a hash is not kept, since nothing would show it is still this
    // device's.
    void remember(int fileKey, int folderKey, const Copy& copy);
    std::vector<Copy> of(int fileKey, int folderKey) const;
    void forget(const Copy& copy);
    // A copy set aside, with its document and whether that document's change was still unsent when
    // its account left: the copy may then be that change's only complete copy in that cloud.
    struct SetAside {
        Copy copy;
        int fileKey = 0;
        int folderKey = 0;
        bool changeUnsent = false;
    };

    // Another account signed in: the kept copies, in `userID`'s cloud and out of reach now, are set
    // aside for that account, and none is kept any more.
    void setAside(const std::string& userID);
    // The same for one copy in `userID`'s cloud that was never kept.
    void setAside(const std::string& userID, int fileKey, int folderKey, const Copy& copy);
    // The copies set aside for `userID`, no longer set aside.
    std::vector<SetAside> takeSetAside(const std::string& userID);

private:
    // A kept copy's record, set aside for `userID`, noting whether its document's change is unsent.
    kit::Value::Dictionary asideRecord(kit::Value::Dictionary copy, const std::string& userID) const;

    CloudSynchroniser& owner;
};

/*
 * Turns the errno value of a file operation into the NT status sent to the client; zero becomes
 * success, so a result can be passed in unchecked.
 */
#include "app/sharing/smb/SmbStatus.h"

#include <cerrno>

std::uint32_t smb_status::fromErrno(int number)
{
    switch (number) {
    case 0:
        return kSuccess;
    case ENOENT:
        return kObjectNameNotFound;
    case EEXIST:
        return kObjectNameCollision;
    case ETXTBSY: // the editor's project, which computers may only read
        return kSharingViolation;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    case ENOTEMPTY:
        return kDirectoryNotEmpty;
    case ENOTDIR:
        return kNotADirectory;
    case EISDIR:
        return kFileIsADirectory;
    case EROFS:
        return kMediaWriteProtected;
    case ENAMETOOLONG:
    case EINVAL:
        return kObjectNameInvalid;
    // EACCES and EPERM end here too, as does a number nobody listed.
    default:
        return kAccessDenied;
    }
}

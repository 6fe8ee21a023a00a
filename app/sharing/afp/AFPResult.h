/*
 * Gives command handlers the numbers that go back to clients as results, zero for success and
 * negative for failure; they belong to the protocol, so an existing value must not be renumbered.
 */
#pragma once

#include <cstdint>

// AFP result codes the server answers with.
enum : std::int32_t {
    kFPNoErr = 0,
    kFPAccessDenied = -5000,
    kFPBitmapErr = -5004,
    kFPCantMove = -5005,
    kFPDenyConflict = -5006,
    kFPDirNotEmpty = -5007,
    kFPDiskFull = -5008,
    kFPEOFErr = -5009,
    kFPFileBusy = -5010,
    kFPMiscErr = -5014,
    kFPObjectExists = -5017,
    kFPObjectNotFound = -5018,
    kFPParamErr = -5019,
    kFPCallNotSupported = -5024,
    kFPObjectTypeErr = -5025,
    kFPTooManyFilesOpen = -5026,
    kFPCantRename = -5028,
    kFPDirNotFound = -5029,
    kFPVolLocked = -5031,
    kFPObjectLocked = -5032,
    kFPDiskQuotaExceeded = -5047,
};

/*
 * Builds the text that identifies a thumbnail request, and the folder request that needs only a
 * key.
 */
#include "app/filemanager/screen/ThumbnailRequest.h"

#include "kit/foundation/Text.h"

std::string ThumbnailRequest::keyFor(int fileKey, int folderKey)
{
    return kit::format("file%d,folder%d", fileKey, folderKey);
}

ThumbnailRequest ThumbnailRequest::forFolderKey(int folderKey, int maxFilesInFolder, int numLevels, bool overwrite)
{
    ThumbnailRequest request;
    // Folder 7 gives "file-1,folder7", distinct from a document's key as long as file keys are not
    // negative.
    request.key = keyFor(-1, folderKey);
    request.folderKey = folderKey;
    request.maxFilesInFolder = maxFilesInFolder;
    request.numLevels = numLevels;
    request.overwrite = overwrite;
    return request;
}

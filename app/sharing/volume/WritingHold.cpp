/*
 * Reports once, on destruction, whether the file was changed meanwhile.
 */
#include "app/sharing/volume/WritingHold.h"

WritingHold::WritingHold(LetGo letGo)
    : letGo(std::move(letGo))
{
}

WritingHold::~WritingHold()
{
    if (letGo)
        letGo(changed);
}

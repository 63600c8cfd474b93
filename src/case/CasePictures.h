// Pictures for the places of a case: a photo read again from its file for a
// preview slot, with its edit made anew from the recipe kept with it.
#pragma once

#include "session/CaseDocument.h"
#include "toolkit/Picture.h"

#include <QSize>

// The picture of `place` for a slot `box` device pixels large: at once with
// its size and a stand-in, its full-size pixels (the edit rendered over them
// when the place holds one) on a worker. Empty when the file gives no picture.
Picture PictureForPlace(const CasePicture& place, const QSize& box);

// WMF and EMF pictures: recognising them, reading their declared size and
// turning them into vector pictures that our own record player draws.
#pragma once

#include "toolkit/Picture.h"

#include <QByteArray>
#include <memory>

namespace metafile {

// How many leading bytes looksLikeMetafile() needs to decide.
constexpr int SignatureBytes = 48;

// True when `head` starts like a placeable WMF, a plain WMF or an EMF.
bool looksLikeMetafile(const QByteArray& head);

struct MetafileLoad {
    std::shared_ptr<const VectorGraphic> graphic; // null: not a picture
    int widthHimetric = 0;
    int heightHimetric = 0;
};

// Reads a whole metafile. Every field is checked against the data before it is
// used; a file that is not a metafile, or whose size cannot be told, gives a
// null graphic. The graphic keeps its own copy of `data` and can be painted
// from any thread.
MetafileLoad readMetafile(const QByteArray& data);

} // namespace metafile

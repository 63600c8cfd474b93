// WMF and EMF pictures: recognising them, reading their declared size and
// turning them into vector pictures that our own record player draws.
#pragma once

#include "toolkit/Picture.h"

#include <QByteArray>
#include <memory>

namespace metafile
{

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
// A dual EMF (EMF+ records beside GDI ones) whose GDI records draw nothing is
// played from its EMF+ records.
MetafileLoad readMetafile(const QByteArray& data);

// True when the drawing puts anything at all on the page (a drawing that
// draws nothing is no picture to show or print).
bool drawsAnything(const MetafileLoad& load);

} // namespace metafile

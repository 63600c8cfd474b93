// Plays the records of a Windows metafile (WMF, placeable or not) onto a painter.
#pragma once

#include "toolkit/metafile/ByteReader.h"
#include "toolkit/metafile/GdiPlayer.h"

namespace metafile {

struct WmfHeader {
    std::size_t recordsAt = 0;  // offset of the first record
    std::size_t objectCount = 0;
    QRectF frame;               // logical rectangle that fills the picture
    int widthHimetric = 0;
    int heightHimetric = 0;
};

// Reads the WMF header (and placeable header) and works out the picture's size:
// placeable: bounding box × 2540 / units per inch; otherwise the window extent,
// exact in a metric map mode, else as 96-dpi pixels fitted to 15 cm when over
// 50 cm; without a window extent, the bounding box of what is drawn.
bool readWmfHeader(ByteView data, WmfHeader& header);

class WmfPlayer : public GdiPlayer
{
public:
    WmfPlayer(QPainter* painter, const QRectF& target, ByteView data, const WmfHeader& header);
    void play();

protected:
    QTransform pageToTarget() const override;

private:
    void record(std::uint16_t function, ByteView r);
    void addObject(GdiObject object);
    QPolygonF points(ByteView r, std::size_t countAt) const;
    void polyPolygonRecord(ByteView r);
    void textOutRecord(ByteView r, bool extended);
    void dibRecord(std::uint16_t function, ByteView r);

    ByteView m_data;
    WmfHeader m_header;
    bool m_measuring = false;
};

} // namespace metafile

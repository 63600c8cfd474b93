// Plays the records of an enhanced metafile (EMF) onto a painter. EMF+ records
// in comments are skipped: dual files draw from their GDI records.
#pragma once

#include "toolkit/metafile/ByteReader.h"
#include "toolkit/metafile/GdiPlayer.h"

namespace metafile {

struct EmfHeader {
    QRectF deviceFrame;     // the picture frame in reference-device pixels
    double pixelsPerMmX = 96 / 25.4;
    double pixelsPerMmY = 96 / 25.4;
    int widthHimetric = 0;
    int heightHimetric = 0;
};

// Reads the EMF header; false when `data` is not an EMF whose size can be told.
bool readEmfHeader(ByteView data, EmfHeader& header);

class EmfPlayer : public GdiPlayer
{
public:
    EmfPlayer(QPainter* painter, const QRectF& target, ByteView data, const EmfHeader& header);
    void play();

protected:
    QTransform pageToTarget() const override;

private:
    void record(std::uint32_t type, ByteView r);
    QPolygonF points(ByteView r, std::size_t countAt, std::size_t pointsAt, bool small) const;
    std::vector<QPolygonF> polyPoints(ByteView r, bool small) const;
    void createPen(ByteView r, bool extended);
    void createBrush(ByteView r);
    void createPatternBrush(ByteView r);
    void createFont(ByteView r);
    void textRecord(ByteView r, bool wide);
    void bitBlt(ByteView r, std::uint32_t type);
    void stretchDiBits(ByteView r);
    void setDiBitsToDevice(ByteView r);
    void clipRegion(ByteView r);
    void fillRegion(ByteView r, std::uint32_t type);
    void gradientFill(ByteView r);
    QTransform pageTransform() const;
    QTransform deviceToTarget() const;

    ByteView m_data;
    EmfHeader m_header;
};

} // namespace metafile

// Plays the records of an enhanced metafile (EMF) onto a painter. EMF+ records
// in comments are played when the file has no GDI drawing of its own (EMF+
// only); dual files draw from their GDI records and skip the EMF+ ones, unless
// told to play their EMF+ records (a dual file whose GDI part draws nothing).
#pragma once

#include "toolkit/metafile/ByteReader.h"
#include "toolkit/metafile/GdiPlayer.h"

#include <memory>

namespace metafile
{

struct EmfPlusState;
struct EmfPlusBrush;
struct EmfPlusStateDeleter {
    void operator()(EmfPlusState* state) const;
};

struct EmfHeader {
    QRectF deviceFrame; // the picture frame in reference-device pixels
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
    ~EmfPlayer() override;
    // A dual file's EMF+ records are played as well (before play()).
    void setPlusInDualFile(bool on) { m_plusInDual = on; }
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

    // EMF+ (EmfPlus.cpp).
    void comment(ByteView r);
    void plusRecord(std::uint16_t type, std::uint16_t flags, ByteView d);
    void plusObject(std::uint16_t flags, ByteView d);
    void plusStoreObject(std::uint8_t id, std::uint8_t kind, ByteView d);
    QTransform plusToTarget() const;
    double plusUnitPixels(std::uint32_t unit, bool vertical) const;
    double plusFontEm(double emSize, std::uint32_t unit) const;
    bool plusBrush(std::uint16_t flags, std::uint32_t brush, EmfPlusBrush& out) const;
    void plusFill(const QPainterPath& world, const EmfPlusBrush& brush);
    void plusStroke(const QPainterPath& world, std::uint32_t pen);
    void plusClip(const QPainterPath& world, std::uint32_t mode);
    void plusDrawImage(std::uint8_t id, ByteView d, std::uint16_t flags, bool points);
    void plusDrawString(std::uint16_t flags, ByteView d);
    void plusDrawDriverString(std::uint16_t flags, ByteView d);
    void plusSave(std::uint32_t index);
    void plusRestore(std::uint32_t index);

    ByteView m_data;
    EmfHeader m_header;
    bool m_plusInDual = false;
    std::unique_ptr<EmfPlusState, EmfPlusStateDeleter> m_plus;
};

} // namespace metafile

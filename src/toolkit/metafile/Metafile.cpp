// Recognising WMF/EMF files and wrapping them as vector pictures.
#include "toolkit/metafile/Metafile.h"

#include "toolkit/metafile/EmfPlayer.h"
#include "toolkit/metafile/WmfPlayer.h"

#include <QPainter>

namespace metafile
{
namespace
{

// The file's bytes and its header; each paint plays the records anew, with a
// player of its own, so painting from several threads at once is safe.
class MetafileGraphic : public VectorGraphic
{
public:
    MetafileGraphic(QByteArray data, const EmfHeader& emf, bool plusInDual = false)
        : m_data(std::move(data)), m_isEmf(true), m_plusInDual(plusInDual), m_emf(emf)
    {
    }
    MetafileGraphic(QByteArray data, const WmfHeader& wmf)
        : m_data(std::move(data)), m_isEmf(false), m_wmf(wmf)
    {
    }

    void paint(QPainter& painter, const QRectF& target) const override
    {
        if (!target.isValid() || target.isEmpty())
            return;
        try {
            const ByteView view(m_data);
            if (m_isEmf) {
                EmfPlayer player(&painter, target, view, m_emf);
                player.setPlusInDualFile(m_plusInDual);
                player.play();
            } else {
                WmfPlayer player(&painter, target, view, m_wmf);
                player.play();
            }
        } catch (...) {
            // Out of memory while drawing: what was drawn so far stays.
        }
    }

private:
    QByteArray m_data;
    bool m_isEmf;
    bool m_plusInDual = false;
    EmfHeader m_emf;
    WmfHeader m_wmf;
};

// Paints `graphic` small on a transparent ground: does any pixel get ink?
bool inks(const VectorGraphic& graphic, int widthHimetric, int heightHimetric)
{
    QSize size(std::max(1, widthHimetric), std::max(1, heightHimetric));
    size = size.scaled(QSize(160, 160), Qt::KeepAspectRatio).expandedTo(QSize(16, 16));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        graphic.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return true;
    }
    return false;
}

// The file carries EMF+ records in a comment record (a dual or EMF+ only file).
bool hasPlusRecords(ByteView view)
{
    std::size_t offset = 0;
    while (view.has(offset, 8)) {
        const std::uint32_t type = view.u32(offset), size = view.u32(offset + 4);
        if (size < 8 || !view.has(offset, size))
            return false;
        std::uint32_t id = 0;
        if (type == 70 && view.u32(offset + 12, id) && id == 0x2B464D45)
            return true;
        if (type == 14)
            return false;
        offset += size;
    }
    return false;
}

} // namespace

bool drawsAnything(const MetafileLoad& load)
{
    try {
        return load.graphic && inks(*load.graphic, load.widthHimetric, load.heightHimetric);
    } catch (...) {
        return false;
    }
}

bool looksLikeMetafile(const QByteArray& head)
{
    const ByteView v(head);
    std::uint32_t first = 0;
    if (!v.u32(0, first))
        return false;
    if (first == 0x9AC6CDD7)
        return true; // placeable WMF
    std::uint32_t signature = 0;
    if (first == 1 && v.u32(40, signature) && signature == 0x464D4520)
        return true; // EMF
    std::uint16_t type = 0, headerWords = 0, version = 0;
    return v.u16(0, type) && (type == 1 || type == 2) && v.u16(2, headerWords) && headerWords == 9 &&
           v.u16(4, version) && (version == 0x0100 || version == 0x0300);
}

MetafileLoad readMetafile(const QByteArray& data)
{
    MetafileLoad load;
    try {
        const ByteView view(data);
        std::uint32_t first = 0;
        if (!view.u32(0, first))
            return load;
        if (first == 1) {
            EmfHeader header;
            if (!readEmfHeader(view, header))
                return load;
            load.graphic = std::make_shared<MetafileGraphic>(data, header);
            load.widthHimetric = header.widthHimetric;
            load.heightHimetric = header.heightHimetric;
            // Some writers flag their files dual but leave the GDI part empty:
            // their EMF+ records are the drawing then.
            if (hasPlusRecords(view) && !drawsAnything(load)) {
                auto plus = std::make_shared<MetafileGraphic>(data, header, true);
                if (inks(*plus, load.widthHimetric, load.heightHimetric))
                    load.graphic = std::move(plus);
            }
            return load;
        }
        WmfHeader header;
        if (!readWmfHeader(view, header))
            return load;
        load.graphic = std::make_shared<MetafileGraphic>(data, header);
        load.widthHimetric = header.widthHimetric;
        load.heightHimetric = header.heightHimetric;
    } catch (...) {
        load = MetafileLoad();
    }
    return load;
}

} // namespace metafile

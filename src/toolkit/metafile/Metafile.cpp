// Recognising WMF/EMF files and wrapping them as vector pictures.
#include "toolkit/metafile/Metafile.h"

#include "toolkit/metafile/EmfPlayer.h"
#include "toolkit/metafile/WmfPlayer.h"

#include <QPainter>

namespace metafile {
namespace {

// The file's bytes and its header; each paint plays the records anew, with a
// player of its own, so painting from several threads at once is safe.
class MetafileGraphic : public VectorGraphic
{
public:
    MetafileGraphic(QByteArray data, const EmfHeader& emf)
        : m_data(std::move(data)), m_isEmf(true), m_emf(emf)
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
    EmfHeader m_emf;
    WmfHeader m_wmf;
};

} // namespace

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

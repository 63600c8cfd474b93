// WMF/EMF pictures: declared sizes of real files, rendering against a reference,
// searchable text in PDF output, the record player on small generated files,
// and damaged files that must give "not a picture" or a partial drawing.
#include "toolkit/PictureLoader.h"
#include "toolkit/metafile/Metafile.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <array>
#include <cstring>

namespace
{

QString data(const QString& name)
{
    return QStringLiteral(PICTAVON_TEST_DATA "/") + name;
}

// Little-endian record writers for generated metafiles.
class Bytes
{
public:
    // Each writer appends its value in little-endian order and returns the builder, so calls
    // chain. u16 and i16 keep only the low 16 bits of their argument, so u16(0x10000) writes 0.
    Bytes& u16(quint32 v) { return raw(qToLittleEndian(quint16(v))); }
    Bytes& i16(qint32 v) { return raw(qToLittleEndian(qint16(v))); }
    Bytes& u32(quint32 v) { return raw(qToLittleEndian(v)); }
    Bytes& i32(qint32 v) { return raw(qToLittleEndian(v)); }
    // Floats go through raw() without conversion, in the host's byte order.
    Bytes& f32(float v) { return raw(v); }
    Bytes& bytes(const QByteArray& b)
    {
        m_data.append(b);
        return *this;
    }
    // Pads with n zero bytes, for fields a record needs whose value does not matter to a test.
    Bytes& zeros(int n)
    {
        m_data.append(QByteArray(n, 0));
        return *this;
    }
    QByteArray data() const { return m_data; }
    int size() const { return int(m_data.size()); }

private:
    // Appends the object representation of v byte for byte; any endian conversion is done by the
    // caller.
    template <typename T> Bytes& raw(T v)
    {
        m_data.append(reinterpret_cast<const char*>(&v), sizeof(T));
        return *this;
    }
    QByteArray m_data;
};

// An EMF at 100 reference pixels per 1000 HIMETRIC (10 px per mm), frame (0,0)-(999,499) HIMETRIC,
// which is 100 x 50 device pixels.
class Emf
{
public:
    // Frame arguments are the inclusive right and bottom edges in HIMETRIC, with left and top
    // always 0. The defaults give a 1000 × 500 HIMETRIC picture.
    Emf(qint32 frameRight = 999, qint32 frameBottom = 499) : m_right(frameRight), m_bottom(frameBottom) {}
    // The reference device: its size in pixels and millimetres, and micrometres (0: as the millimetres say).
    Emf& device(qint32 w, qint32 h, qint32 mmW, qint32 mmH, qint32 umW = 0, qint32 umH = 0)
    {
        // Slots 0-1 hold pixels, 2-3 millimetres and 4-5 micrometres. A micrometre argument of 0
        // is replaced by millimetres × 1000, so device(55, 40, 14, 10) stores 14000 × 10000 µm.
        m_device = {w, h, mmW, mmH, umW ? umW : mmW * 1000, umH ? umH : mmH * 1000};
        return *this;
    }
    // Sets the inclusive right and bottom of the bounds in reference-device pixels; left and top
    // stay 0.
    Emf& bounds(qint32 r, qint32 b)
    {
        m_boundsRight = r;
        m_boundsBottom = b;
        return *this;
    }
    // A description inside the header record (which then ends before the
    // micrometre fields), with the offset and length the header claims for it.
    Emf& description(const QString& text, quint32 claimedOffset, quint32 claimedLength)
    {
        m_description = text;
        m_descriptionOffset = claimedOffset;
        m_descriptionLength = claimedLength;
        return *this;
    }
    // Prepends the 8-byte type and size header, so the size written is 8 plus the parameter bytes.
    // Every call also raises the record count written into the header.
    Emf& record(quint32 type, const Bytes& params)
    {
        m_records.u32(type).u32(quint32(8 + params.size())).bytes(params.data());
        ++m_count;
        return *this;
    }
    // Appends the bytes as they are, with no record header, so tests can write records whose size
    // field is false. Each call still counts as one record.
    Emf& rawRecord(const QByteArray& bytes)
    {
        m_records.bytes(bytes);
        ++m_count;
        return *this;
    }
    // The header's total size and record count are computed here from the collected records, so
    // records can be added in any order before build() is called.
    QByteArray build() const
    {
        QByteArray text;
        if (!m_description.isNull()) {
            // The description is written as the string's raw UTF-16 units. For 19 units, the 38
            // bytes get 2 zero bytes and reach 40. A length already divisible by 4 still gets 4
            // zeros, so the text always ends in a zero.
            text = QByteArray(reinterpret_cast<const char*>(m_description.utf16()), m_description.size() * 2);
            text.append(QByteArray(4 - text.size() % 4, 0)); // ends in a zero, padded to whole words
        }
        // Without a description the header holds all 108 bytes up to the micrometre fields. With
        // one, the text starts at byte 88, right after the device size, so a 40-byte text gives a
        // 128-byte header.
        const int headerSize = text.isEmpty() ? 108 : 88 + int(text.size());
        Bytes h;
        h.u32(1).u32(quint32(headerSize));
        h.i32(0).i32(0).i32(m_boundsRight).i32(m_boundsBottom); // bounds, device pixels
        h.i32(0).i32(0).i32(m_right).i32(m_bottom);             // frame, HIMETRIC
        // Fixed signature and version words, used as they are.
        h.u32(0x464D4520).u32(0x10000);
        // The total counts the header, the records and the 20-byte closing record. The record
        // count adds 2, for the header and the closing record. An Emf with no records therefore
        // declares 128 bytes and 2 records.
        h.u32(quint32(headerSize + m_records.size() + 20)).u32(quint32(m_count + 2));
        h.u16(16).u16(0); // handles, reserved
        // Claimed length and offset are written only when there is text, and exactly as given, so
        // tests can point them past the file.
        h.u32(text.isEmpty() ? 0 : m_descriptionLength).u32(text.isEmpty() ? 0 : m_descriptionOffset);
        h.u32(0); // palette entries
        // Reference device width and height in pixels, then in millimetres.
        h.i32(m_device[0]).i32(m_device[1]).i32(m_device[2]).i32(m_device[3]);
        if (text.isEmpty()) {
            h.u32(0).u32(0).u32(0);              // pixel format, OpenGL
            h.i32(m_device[4]).i32(m_device[5]); // micrometres
        } else {
            h.bytes(text);
        }
        Bytes eof;
        // A 20-byte closing record, matching the 20 added to the total above.
        eof.u32(14).u32(20).u32(0).u32(16).u32(20);
        return h.data() + m_records.data() + eof.data();
    }

private:
    qint32 m_right, m_bottom;
    // Bounds default to 0..99 × 0..49 device pixels, the same 100 × 50 pixels that the default
    // frame covers at 10 px per mm.
    qint32 m_boundsRight = 99, m_boundsBottom = 49;
    std::array<qint32, 6> m_device{1000, 1000, 100, 100, 100000, 100000}; // 1000 px over 100 mm
    QString m_description;
    quint32 m_descriptionOffset = 0, m_descriptionLength = 0;
    // Records pile up here in call order, and m_count counts them for the header.
    Bytes m_records;
    int m_count = 0;
};

// The four 32-bit edges in the order left, top, right, bottom.
Bytes rectl(qint32 l, qint32 t, qint32 r, qint32 b)
{
    return Bytes().i32(l).i32(t).i32(r).i32(b);
}

// Handle, a style word of 0, the colour with red in the low byte, and a final word of 0. For
// example, qRgb(255, 0, 0) is written as 0x000000FF.
Bytes solidBrush(quint32 handle, QRgb rgb)
{
    return Bytes()
        .u32(handle)
        .u32(0)
        .u32(quint32(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16)))
        .u32(0);
}

// Creates a brush under `handle`, selects it, selects the stock null pen, then emits the rectangle
// record, so the shape has no outline. Returns the same Emf for chaining.
Emf& fillRect(Emf& emf, QRgb color, qint32 l, qint32 t, qint32 r, qint32 b, quint32 handle = 1)
{
    emf.record(39, solidBrush(handle, color));
    emf.record(37, Bytes().u32(handle));
    emf.record(37, Bytes().u32(0x80000008)); // NULL_PEN
    emf.record(43, rectl(l, t, r, b));
    return emf;
}

// A 24-bit bottom-up DIB of w x h in one colour, as BITMAPINFOHEADER + bits.
QByteArray dib24(int w, int h, QRgb rgb, QByteArray* bitsOut)
{
    // A 40-byte header: w × h, one plane, 24 bits per pixel, no compression, then zeros for image
    // size, resolution and colour counts.
    Bytes info;
    info.u32(40).i32(w).i32(h).u16(1).u16(24).u32(0).u32(0).i32(0).i32(0).u32(0).u32(0);
    // Rows are padded to whole 32-bit words. For w = 4 a row is 12 bytes; for w = 5, 15 bytes
    // round up to 16.
    const int stride = (w * 3 + 3) & ~3;
    QByteArray bits(stride * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels are stored blue, green, red; the padding bytes stay 0.
            bits[y * stride + 3 * x] = char(qBlue(rgb));
            bits[y * stride + 3 * x + 1] = char(qGreen(rgb));
            bits[y * stride + 3 * x + 2] = char(qRed(rgb));
        }
    *bitsOut = bits;
    return info.data();
}

// StretchDIBits of a whole bitmap to (x, y, cx, cy) with raster operation `rop`.
Bytes stretchDiBits(qint32 x, qint32 y, qint32 cx, qint32 cy, const QByteArray& info, const QByteArray& bits,
                    int w, int h, quint32 rop)
{
    Bytes r;
    // Offsets count from the record start, including the 8-byte record header. The header takes 8
    // bytes, the bounds 16, the destination, source and source size 24, the four offset and size
    // words 16, usage and rop 8, and the destination size 8. That makes 80, where the bitmap
    // header goes, and the bits follow it directly.
    const quint32 offBmi = 80, offBits = 80 + quint32(info.size());
    // The bounds span the destination rectangle; the source is always the whole bitmap from (0,
    // 0).
    r.bytes(rectl(x, y, x + cx, y + cy).data()).i32(x).i32(y).i32(0).i32(0).i32(w).i32(h);
    r.u32(offBmi)
        .u32(quint32(info.size()))
        .u32(offBits)
        .u32(quint32(bits.size()))
        .u32(0)
        .u32(rop)
        .i32(cx)
        .i32(cy);
    r.bytes(info).bytes(bits);
    return r;
}

// The image is filled with `background` first, so unpainted pixels can be told apart. The picture
// then paints into the full image rectangle.
QImage render(const Picture& picture, QSize size, QRgb background = qRgb(255, 255, 255))
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(background);
    QPainter painter(&out);
    picture.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Ending the painter before returning makes sure all drawing has reached the image.
    painter.end();
    return out;
}

Picture fromBytes(const QByteArray& bytes)
{
    // Skips the file loader: the bytes go straight to the metafile reader. A failed read gives a
    // default-constructed Picture.
    const metafile::MetafileLoad load = metafile::readMetafile(bytes);
    return load.graphic ? Picture::fromVector(load.graphic, load.widthHimetric, load.heightHimetric)
                        : Picture();
}

// Compares red, green and blue, each within `tolerance`; alpha is ignored.
bool near(QRgb a, QRgb b, int tolerance = 10)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Draws img over white, so transparent parts read as white, then scales smoothly to `size` without
// keeping the aspect. An invalid size returns the unscaled copy.
QImage onWhite(const QImage& img, QSize size)
{
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    p.end();
    return size.isValid() ? out.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : out;
}

// Walks x's dimensions, so y must be at least as large. The result is the sum of absolute channel
// differences divided by 3 × the pixel count: 0 for identical images, 255 for black against white.
double meanDifference(const QImage& x, const QImage& y)
{
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// The smallest mean difference per channel (0-255) between `mine` and a part of
// `reference` of mine's proportions, both shrunk to `small`: writers differ in
// the margin they keep around the drawing (LibreOffice crops its frame to what
// is drawn).
double bestDifference(const QImage& mine, const QImage& reference, QSize small)
{
    // `me` is fixed at `small`. The reference is first shrunk to 100 pixels wide with its
    // proportions kept, so 400 × 250 becomes 100 × 62.
    const QImage me = onWhite(mine, small);
    const QImage ref = onWhite(reference, QSize(100, qMax(1, 100 * reference.height() / reference.width())));
    const double aspect = double(mine.width()) / mine.height();
    // The first candidate is the whole reference squeezed to `small`, so a drawing with the same
    // margins needs no search.
    double best = meanDifference(me, onWhite(reference, small));
    // Window widths run from 100 down to 80 in steps of 2, each with mine's aspect. For aspect 1.6
    // and w = 90, h is 56, tried at x = 0, 2, …, 10 and y = 0, 2, 4, 6 of a 62-row reference.
    for (int w = ref.width(); w >= ref.width() * 80 / 100; w -= 2) {
        const int h = int(std::lround(w / aspect));
        // Skips heights that would not fit the reference or that round to nothing.
        if (h > ref.height() || h < 1)
            continue;
        for (int y = 0; y + h <= ref.height(); y += 2)
            for (int x = 0; x + w <= ref.width(); x += 2)
                best = std::min(
                    best,
                    meanDifference(
                        me,
                        ref.copy(x, y, w, h).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    return best;
}

// EXTCREATEFONTINDIRECTW: a font of `height` logical units (negative: character height).
Bytes fontRecord(quint32 handle, qint32 height, const QString& face, quint8 charset = 0)
{
    Bytes r;
    // After the handle come height, width, escapement, orientation and a weight of 400.
    r.u32(handle).i32(height).i32(0).i32(0).i32(0).i32(400);
    // The first three bytes stay 0; the fourth is the character set.
    r.bytes(QByteArray(1, 0))
        .bytes(QByteArray(1, 0))
        .bytes(QByteArray(1, 0))
        .bytes(QByteArray(1, char(charset)));
    // The four one-byte fields after the character set stay 0.
    r.zeros(4);
    QByteArray name(64, 0);
    // The face name field holds 32 UTF-16 units. Copying at most 31 keeps at least one zero unit
    // at the end; longer names are cut.
    std::memcpy(name.data(), face.utf16(), std::min<qsizetype>(31, face.size()) * 2);
    return r.bytes(name);
}

// EXTTEXTOUTW (wide) or EXTTEXTOUTA at (x, y), with a spacing array when `dx` is not empty.
Bytes textRecord(qint32 x, qint32 y, const QString& wide, const QByteArray& ansi, const QList<qint32>& dx)
{
    // A null `ansi` selects the wide form, which the callers get by passing QByteArray().
    const bool isWide = ansi.isNull();
    QByteArray chars =
        isWide ? QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2) : ansi;
    // The count is in characters, not bytes: "HHH" counts 3 in both forms, though the wide form
    // takes 6 bytes.
    const quint32 count = quint32(isWide ? wide.size() : ansi.size());
    // Pads to a 4-byte boundary and adds nothing when already aligned: 6 bytes get 2, 3 bytes get
    // 1.
    chars.append(QByteArray((4 - chars.size() % 4) % 4, 0));
    // 76 is the text's offset from the record start. That is the 8-byte record header, 16 bytes of
    // bounds, 12 for the graphics mode and two scales, then 40 for reference point, count, string
    // offset, options, rectangle and spacing offset. The spacing array follows the padded text,
    // for example at 84 for wide "HHH". An offset of 0 means no array.
    const quint32 offString = 76, offDx = dx.isEmpty() ? 0 : quint32(76 + chars.size());
    Bytes r;
    // Bounds of (0, 0, -1, -1), graphics mode 1 and both scales 1.
    r.bytes(rectl(0, 0, -1, -1).data()).u32(1).f32(1).f32(1);
    // Options are 0 and the clip rectangle is again (0, 0, -1, -1).
    r.i32(x).i32(y).u32(count).u32(offString).u32(0).bytes(rectl(0, 0, -1, -1).data()).u32(offDx);
    r.bytes(chars);
    // One 32-bit advance per character, in logical units.
    for (qint32 d : dx)
        r.i32(d);
    return r;
}

// EMF+ records, collected into one EMR_COMMENT.
class PlusRecords
{
public:
    // Each EMF+ record is type, flags, a total size of 12 plus the data, then the data size and
    // the data itself.
    PlusRecords& add(quint16 type, quint16 flags, const Bytes& data = Bytes())
    {
        m_records.u16(type)
            .u16(flags)
            .u32(quint32(12 + data.size()))
            .u32(quint32(data.size()))
            .bytes(data.data());
        return *this;
    }
    // An EMF+ header: dual files also carry a GDI drawing.
    static PlusRecords header(bool dual)
    {
        PlusRecords r;
        // The flags word is 1 for a dual file and 0 for an EMF+-only one. The data starts with the
        // same version value as PlusVersion.
        return r.add(0x4001, dual ? 1 : 0, Bytes().u32(0xDBC01002).u32(1).u32(96).u32(96));
    }
    // Appends the other collection's records after these ones, in their order.
    PlusRecords& then(const PlusRecords& more)
    {
        m_records.bytes(more.m_records.data());
        return *this;
    }
    // Copies the records collected so far into the parameters of one comment record. Those are a
    // byte count that includes the 4-byte identifier, the identifier, then the records padded to
    // whole words.
    Bytes comment() const
    {
        QByteArray body = m_records.data();
        body.append(QByteArray((4 - body.size() % 4) % 4, 0));
        return Bytes().u32(quint32(4 + body.size())).u32(0x2B464D45).bytes(body);
    }

private:
    Bytes m_records;
};

Bytes rectF(float x, float y, float w, float h)
{
    return Bytes().f32(x).f32(y).f32(w).f32(h);
}
// Version value at the head of EMF+ object data, equal to the one in the header record.
constexpr quint32 PlusVersion = 0xDBC01002;

// Columns with ink (darker than mid grey) of `img`, as runs [first, last].
QList<QPair<int, int>> inkRuns(const QImage& img)
{
    // The loop runs one column past the right edge, where no pixel is read and `ink` stays false.
    // A run touching the right edge is therefore still closed and stored.
    QList<QPair<int, int>> runs;
    int start = -1;
    for (int x = 0; x <= img.width(); ++x) {
        bool ink = false;
        for (int y = 0; x < img.width() && y < img.height() && !ink; ++y)
            ink = qGray(img.pixel(x, y)) < 128;
        if (ink && start < 0)
            start = x;
        // For example, ink in columns 3-5 and 9 gives the runs [3, 5] and [9, 9].
        if (!ink && start >= 0) {
            runs.append({start, x - 1});
            start = -1;
        }
    }
    return runs;
}

// Rows with ink in column `x`.
int inkedRowsAt(const QImage& img, int x)
{
    // Counts rows with grey below 200, a lighter threshold than inkRuns uses, so anti-aliased
    // edges of a thin line count too. The rows need not be adjacent.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        n += qGray(img.pixel(x, y)) < 200;
    return n;
}
} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table that its
// partner reads row by row through QFETCH.
class TestMetafile : public QObject
{
    Q_OBJECT

private slots:
    void samplesLoadAtDeclaredSize_data();
    void samplesLoadAtDeclaredSize();
    void samplesMatchReferenceRendering_data();
    void samplesMatchReferenceRendering();
    void sharedSamplesAllLoadAndDraw();
    void pdfKeepsTextAsText_data();
    void pdfKeepsTextAsText();
    void emfFrameIsInclusiveAndFallsBack_data();
    void emfFrameIsInclusiveAndFallsBack();
    void wmfSizeRules_data();
    void wmfSizeRules();
    void playerFillsAndClipsToFrame();
    void transparentBitmapPairDrawsWithAlpha();
    void mapModesAndWorldTransform();
    void badInputNeverCrashes_data();
    void badInputNeverCrashes();
    void fuzzFindingsStayFixed();
    void spacingArrayPlacesGlyphs_data();
    void spacingArrayPlacesGlyphs();
    void symbolFontsShowSymbols_data();
    void symbolFontsShowSymbols();
    void hairlinesStayOnePixel_data();
    void hairlinesStayOnePixel();
    void hairlineInPdfIsOneDevicePixel();
    void damagedHeaderKeepsDrawingInFrame_data();
    void damagedHeaderKeepsDrawingInFrame();
    void emfPlusOnlyFilesPlay_data();
    void emfPlusOnlyFilesPlay();
    void emfPlusTextIsDrawn_data();
    void emfPlusTextIsDrawn();
    void emfPlusDualFileDrawsFromGdi();
    void emfPlusDualFileWithEmptyGdiPart_data();
    void emfPlusDualFileWithEmptyGdiPart();
};

// Real files load with the size their writer declared (HIMETRIC).
void TestMetafile::samplesLoadAtDeclaredSize_data()
{
    // Sizes are in HIMETRIC. The fitted non-placeable file is 15 cm wide, and its height keeps the
    // window's ratio: 4723 × 15000 / 7558 ≈ 9373.5, so 9374.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("Inkscape EMF, frame inclusive") << "ink-features.emf" << 16000 << 10100;
    QTest::newRow("Inkscape placeable WMF, 1200 units per inch") << "ink-features.wmf" << 15998 << 9997;
    QTest::newRow("LibreOffice EMF") << "lo-features.emf" << 14944 << 8944;
    QTest::newRow("LibreOffice placeable WMF") << "lo-features.wmf" << 14944 << 8944;
    // 7558 x 4723 window units as 96-dpi pixels are over 50 cm: fitted to 15 cm.
    QTest::newRow("non-placeable WMF") << "nonplaceable-ink-features.wmf" << 15000 << 9374;
}

void TestMetafile::samplesLoadAtDeclaredSize()
{
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(int, height);
    // Goes through the public file loader rather than readMetafile, so the status and picture are
    // those an application gets.
    const LoadResult r = LoadPicture(data("metafiles/" + file));
    QCOMPARE(r.status, LoadStatus::Ok);
    QVERIFY(r.picture.isVector());
    QCOMPARE(r.picture.Width(), width);
    QCOMPARE(r.picture.Height(), height);
    // The pixel size is the HIMETRIC size at 96 per inch: 16000 × 96 / 2540 = 604.7, so 605
    // pixels.
    QCOMPARE(r.picture.pixelSize(), QSize(qRound(width * 96.0 / 2540), qRound(height * 96.0 / 2540)));
}

// Rendered small, each sample looks like the drawing it was made from.
void TestMetafile::samplesMatchReferenceRendering_data()
{
    QTest::addColumn<QString>("file");
    for (const char* f : {"ink-features.emf", "ink-features.wmf", "lo-features.emf", "lo-features.wmf",
                          "nonplaceable-ink-features.wmf"})
        QTest::newRow(f) << QString(f);
}

void TestMetafile::samplesMatchReferenceRendering()
{
    QFETCH(QString, file);
    // All five files are compared with the one reference image.
    const QImage reference(data("metafiles/features-reference.png"));
    QVERIFY(!reference.isNull());
    const LoadResult r = LoadPicture(data("metafiles/" + file));
    QCOMPARE(r.status, LoadStatus::Ok);
    // Rendered at the reference's own size, so the aspect that bestDifference searches with is the
    // reference's.
    const QImage mine = render(r.picture, reference.size());
    // 18 is a mean per-channel difference on 0-255 after shrinking to 40 × 25. On the next line,
    // mirrored(false, true) flips top and bottom, which must score at least 5 worse.
    const double diff = bestDifference(mine, reference, QSize(40, 25));
    QVERIFY2(diff < 18, qPrintable(QStringLiteral("mean difference %1").arg(diff)));
    // A blank picture would be far off; so would a mirrored one.
    QVERIFY(bestDifference(mine.mirrored(false, true), reference, QSize(40, 25)) > diff + 5);
}

// Every sample of the shared test data (when it is there) loads and draws something.
void TestMetafile::sharedSamplesAllLoadAndDraw()
{
    // The shared folder's location is compiled in. Without the folder the test is skipped, not
    // failed.
    const QDir root(QStringLiteral(PICTAVON_SHARED_DIR "/testdata/metafiles"));
    if (!root.exists())
        QSKIP("shared sample folder not present");
    int checked = 0;
    // References live in one "reference" folder used for all three subfolders.
    for (const QString sub : {"lo", "ink", "derived"}) {
        const QDir dir(root.filePath(sub));
        for (const QFileInfo& fi : dir.entryInfoList({"*.emf", "*.wmf"}, QDir::Files)) {
            const LoadResult r = LoadPicture(fi.filePath());
            QVERIFY2(r.ok(), qPrintable(fi.filePath()));
            // Fits the declared proportions into 120 × 120; 16000 × 10100 gives 120 × 76.
            const QSize size =
                QSize(r.picture.Width(), r.picture.Height()).scaled(120, 120, Qt::KeepAspectRatio);
            const QImage img = render(r.picture, size);
            // Any pixel that is not exactly white counts as drawn.
            int inked = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    inked += img.pixel(x, y) != qRgb(255, 255, 255);
            QVERIFY2(inked > 0, qPrintable(fi.filePath()));
            // Stripping the prefix makes a non-placeable copy look up the same reference as the
            // file of the same base name.
            const QString refName =
                fi.completeBaseName().remove("nonplaceable-lo-").remove("nonplaceable-ink-");
            const QImage reference(root.filePath("reference/" + refName + ".png"));
            // LibreOffice's copy of data_uri places its text outside its own frame,
            // where it is rightly cut off; Inkscape writes gradients as flat colours.
            const bool comparable =
                !(sub == "lo" && refName == "ink-ex-data_uri") && refName != "ink-ex-gradient";
            // Files in "derived" and files with no reference image are only checked for drawing
            // something.
            if (!reference.isNull() && sub != "derived" && comparable) {
                const QImage mine = render(r.picture, reference.size());
                const double diff = bestDifference(mine, reference, QSize(32, 32));
                // A limit of 40, looser than the 18 used for the bundled samples.
                QVERIFY2(diff < 40, qPrintable(QStringLiteral("%1: %2").arg(fi.filePath()).arg(diff)));
            }
            // Every file counts, compared or not; the final check fails if all three folders were
            // empty.
            ++checked;
        }
    }
    QVERIFY(checked > 0);
}

// A page with a metafile printed to PDF keeps its text as text.
void TestMetafile::pdfKeepsTextAsText_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("EMF, UTF-16 text") << "lo-features.emf";
    QTest::newRow("WMF, Windows-1252 text") << "lo-features.wmf";
}

void TestMetafile::pdfKeepsTextAsText()
{
    QFETCH(QString, file);
    // Text is read back with pdftotext. When it is not found, the test is skipped.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(1440); // a page in twips, as the printout uses
        QPainter painter(&writer);
        const LoadResult r = LoadPicture(data("metafiles/" + file));
        QCOMPARE(r.status, LoadStatus::Ok);
        // The target is in twips: 10000 wide, about 6.9 inches, with the height from the picture's
        // proportions. 14944 × 8944 gives 10000 × 5985.
        r.picture.paint(painter, QRectF(2000, 2700, 10000, 10000.0 * r.picture.Height() / r.picture.Width()));
    }
    QProcess p;
    // An output name of "-" sends the text to standard output, read below. UTF-8 is requested so
    // that the umlauts compare.
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    // Gives pdftotext up to 30 seconds.
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // These strings come back only if the PDF holds the text as characters.
    QVERIFY2(text.contains(QStringLiteral("Schadensfall")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Übersicht")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("äöüß")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("0123456789")), qPrintable(text));
}

// EMF size: the frame counts both ends; without a sane frame, the bounds at the
// reference device's resolution; without either, not a picture.
void TestMetafile::emfFrameIsInclusiveAndFallsBack_data()
{
    QTest::addColumn<qint32>("frameRight");
    QTest::addColumn<qint32>("frameBottom");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Frame edges are inclusive: 0..999 is 1000 wide and 0..499 is 500 high.
    QTest::newRow("frame 0..999 is 1000 wide") << 999 << 499 << 1000 << 500;
    // 999999 gives exactly 1000000 HIMETRIC, 10 m, which still counts as sane.
    QTest::newRow("frame of exactly 10 m") << 999999 << 499 << 1000000 << 500;
    // Bounds 0..99 device pixels at 10 px per mm: 10 mm = 1000 HIMETRIC.
    QTest::newRow("frame over 10 m: bounds") << 1000000 << 499 << 1000 << 500;
    // A right edge of -1 gives a width of 0, and INT_MIN lies far left of the left edge. In both
    // cases the width comes from the 0..99-pixel bounds.
    QTest::newRow("empty frame: bounds") << -1 << 499 << 1000 << 500;
    QTest::newRow("overflowing frame: bounds") << std::numeric_limits<qint32>::min() << 499 << 1000 << 500;
}

void TestMetafile::emfFrameIsInclusiveAndFallsBack()
{
    QFETCH(qint32, frameRight);
    QFETCH(qint32, frameBottom);
    QFETCH(int, width);
    QFETCH(int, height);
    // Only the frame's right and bottom vary. The bounds stay 0..99 × 0..49 and the device stays
    // at 10 px per mm, which the fallback uses.
    const metafile::MetafileLoad load = metafile::readMetafile(Emf(frameRight, frameBottom).build());
    QVERIFY(load.graphic);
    QCOMPARE(load.widthHimetric, width);
    QCOMPARE(load.heightHimetric, height);
}

// WMF size: placeable box × 2540 / inch; window extent in a metric map mode
// exactly; otherwise as 96-dpi pixels (over 50 cm fitted to 15 cm); without a
// window, the bounding box of what is drawn.
void TestMetafile::wmfSizeRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // A WMF header: type 1, 9 header words, version 0x0300, file size in 16-bit words, 4 objects,
    // a largest record of 12 words and no parameters. The records follow, then a 3-word closing
    // record.
    auto header = [](const Bytes& records) {
        Bytes h;
        // The size in words is 18 header bytes plus the records plus 6 closing bytes, halved; with
        // no records that is 12.
        h.u16(1).u16(9).u16(0x0300).u32(quint32((18 + records.size() + 6) / 2)).u16(4).u32(12).u16(0);
        return h.data() + records.data() + Bytes().u32(3).u16(0).data();
    };
    // Placeable header: key, handle 0, a box from (0, 0) to (right, bottom) in `inch` units per
    // inch, reserved and checksum 0. A WMF without records follows.
    auto placeable = [&](qint16 right, qint16 bottom, quint16 inch) {
        Bytes p;
        p.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(right).i16(bottom).u16(inch).u32(0).u16(0);
        return p.data() + header(Bytes());
    };
    // Sets the map mode, a window origin of (0, 0) and the window extent. WMF records give y
    // before x, so the extent is written h, w.
    auto windowed = [&](int mapMode, qint16 w, qint16 h) {
        Bytes r;
        r.u32(4).u16(0x0104).u16(quint32(mapMode));
        r.u32(5).u16(0x020B).i16(0).i16(0);
        r.u32(5).u16(0x020C).i16(h).i16(w);
        return header(r);
    };
    Bytes drawn; // a rectangle from (10, 20) to (106, 68): 96 x 48 pixels
    // The record gives bottom, right, top, left. 96 × 48 pixels at 96 per inch are 1 × 0.5 inch,
    // or 2540 × 1270 HIMETRIC.
    drawn.u32(7).u16(0x041B).i16(68).i16(106).i16(20).i16(10);
    // 1440 × 720 units at 1440 per inch are 1 × 0.5 inch.
    QTest::newRow("placeable, 1440 per inch") << placeable(1440, 720, 1440) << 2540 << 1270;
    // 7558 × 2540 / 1200 = 15997.6 and 4723 × 2540 / 1200 = 9996.98, which round to 15998 and
    // 9997.
    QTest::newRow("placeable, rounded") << placeable(7558, 4723, 1200) << 15998 << 9997;
    QTest::newRow("MM_HIMETRIC window") << windowed(3, 5000, 3000) << 5000 << 3000;
    // MM_LOMETRIC counts 0.1 mm, so 500 × 300 units are 50 × 30 mm, or 5000 × 3000 HIMETRIC.
    QTest::newRow("MM_LOMETRIC window") << windowed(2, 500, 300) << 5000 << 3000;
    // Twips are 1/1440 inch, so 1440 × 720 is 1 × 0.5 inch.
    QTest::newRow("MM_TWIPS window") << windowed(6, 1440, 720) << 2540 << 1270;
    // 960 × 480 units as 96-dpi pixels are 10 × 5 inches, or 25400 × 12700 HIMETRIC.
    QTest::newRow("anisotropic window at 96 dpi") << windowed(8, 960, 480) << 25400 << 12700;
    // 30000 pixels at 96 per inch are about 794 cm. The width is fitted to 15000, and the height
    // keeps the 2:1 ratio at 7500.
    QTest::newRow("window over 50 cm fitted to 15 cm") << windowed(8, 30000, 15000) << 15000 << 7500;
    QTest::newRow("no window: what is drawn") << header(drawn) << 2540 << 1270;
}

void TestMetafile::wmfSizeRules()
{
    QFETCH(QByteArray, file);
    QFETCH(int, width);
    QFETCH(int, height);
    const metafile::MetafileLoad load = metafile::readMetafile(file);
    QVERIFY(load.graphic);
    QCOMPARE(load.widthHimetric, width);
    QCOMPARE(load.heightHimetric, height);
}

// Rectangles land where the frame maps them; what lies outside the frame is cut off.
void TestMetafile::playerFillsAndClipsToFrame()
{
    // The default Emf is 100 × 50 device pixels in MM_TEXT, so rectangle coordinates are pixels.
    Emf emf;
    fillRect(emf, qRgb(255, 0, 0), 0, 0, 50, 50);       // left half
    fillRect(emf, qRgb(0, 0, 255), 50, 0, 400, 300, 2); // right half and far beyond the frame
    // The frame 0..999 has an inclusive width of 1000.
    const Picture pic = fromBytes(emf.build());
    QCOMPARE(pic.Width(), 1000);
    QImage out(300, 150, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    // Painted 1:1 into the 100 × 50 rectangle at (100, 50). The red fill lands at x 100..150 and
    // the blue one from 150 until the frame cuts it at 200.
    pic.paint(painter, QRectF(100, 50, 100, 50));
    painter.end();
    QVERIFY2(near(out.pixel(120, 70), qRgb(255, 0, 0)), qPrintable(describe(out.pixel(120, 70))));
    QVERIFY2(near(out.pixel(180, 70), qRgb(0, 0, 255)), qPrintable(describe(out.pixel(180, 70))));
    // The points lie right of, below, above and left of the target. Unclipped, the blue fill would
    // reach x 500 and y 350 and cover the first two.
    for (const QPoint p : {QPoint(250, 70), QPoint(150, 120), QPoint(150, 20), QPoint(50, 70)})
        QVERIFY2(out.pixel(p) == qRgb(255, 255, 255), qPrintable(describe(out.pixel(p))));
}

// A transparent bitmap written as mask (SRCPAINT) and image (SRCAND) shows
// what lies beneath where the mask is black.
void TestMetafile::transparentBitmapPairDrawsWithAlpha()
{
    Emf emf;
    // The blue background is what must show through the transparent part.
    fillRect(emf, qRgb(0, 0, 255), 0, 0, 100, 50);
    // Mask: white (opaque) on the left 4 columns, black (transparent) on the right 4.
    Bytes mask;
    // A 1-bit, 8 × 2 bitmap with a two-colour palette, black first, then white.
    mask.u32(40).i32(8).i32(2).u16(1).u16(1).u32(0).u32(0).i32(0).i32(0).u32(2).u32(0);
    mask.u32(0x00000000).u32(0x00ffffff);
    const QByteArray maskBits = QByteArray::fromHex("f0000000f0000000");
    // Both bitmaps are stretched over the whole 100 × 50 picture, so each source column is 12.5
    // pixels wide.
    emf.record(81, stretchDiBits(0, 0, 100, 50, mask.data(), maskBits, 8, 2, 0x00EE0086));
    // Image: green where opaque, white where transparent.
    QByteArray bits;
    QByteArray info = dib24(8, 2, qRgb(0, 200, 0), &bits);
    // Each row is 8 pixels × 3 bytes = 24 bytes, already a whole number of words, so row y starts
    // at y × 24. Columns 4-7 turn white.
    for (int y = 0; y < 2; ++y)
        for (int x = 4; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                bits[y * 24 + 3 * x + c] = char(0xff);
    emf.record(81, stretchDiBits(0, 0, 100, 50, info, bits, 8, 2, 0x008800C6));
    const QImage out = render(fromBytes(emf.build()), QSize(100, 50));
    // x 20 lies in source column 1, which is opaque and green. x 80 lies in column 6, where the
    // blue beneath must show.
    QVERIFY2(near(out.pixel(20, 25), qRgb(0, 200, 0)), qPrintable(describe(out.pixel(20, 25))));
    QVERIFY2(near(out.pixel(80, 25), qRgb(0, 0, 255)), qPrintable(describe(out.pixel(80, 25))));
}

// Anisotropic mapping, a metric map mode (y up) and a world transform place shapes.
void TestMetafile::mapModesAndWorldTransform()
{
    Emf emf;
    // Window 0..10 x 0..10 onto the viewport 0..100 x 0..50 device pixels.
    emf.record(17, Bytes().u32(8));
    // With map mode 8, a window extent of 10 × 10 and a viewport extent of 100 × 50, one logical
    // unit is 10 pixels across and 5 down.
    emf.record(9, Bytes().i32(10).i32(10));
    emf.record(11, Bytes().i32(100).i32(50));
    // 0..5 logical units become x 0..50 and y 0..25 pixels, so (20, 10) is red.
    fillRect(emf, qRgb(255, 0, 0), 0, 0, 5, 5);             // top left quarter
    emf.record(33, Bytes());                                // SaveDC
    emf.record(17, Bytes().u32(3));                         // MM_HIMETRIC: y counts upwards
    emf.record(12, Bytes().i32(0).i32(50));                 // origin at the bottom left
    // At 10 device pixels per mm one HIMETRIC unit is 0.1 pixel. x 500..1000 becomes 50..100, and
    // y 100..200 counted up from row 50 becomes rows 40..30.
    fillRect(emf, qRgb(0, 0, 255), 500, 100, 1000, 200, 2); // x 50..100 px, y 30..40 px
    // -1 returns to the state saved last, the anisotropic mapping, so the world transform below
    // works in units of 10 × 5 pixels.
    emf.record(34, Bytes().i32(-1));                        // RestoreDC
    // Translate by (8, 0) logical = 80 device pixels.
    emf.record(35, Bytes().f32(1).f32(0).f32(0).f32(1).f32(8).f32(0));
    // The 1 × 1 rectangle moved 8 units right covers x 80..90 and y 0..5, hence the check at (85,
    // 2).
    fillRect(emf, qRgb(0, 160, 0), 0, 0, 1, 1, 3);
    const QImage out = render(fromBytes(emf.build()), QSize(100, 50));
    QVERIFY2(near(out.pixel(20, 10), qRgb(255, 0, 0)), qPrintable(describe(out.pixel(20, 10))));
    QVERIFY2(near(out.pixel(75, 35), qRgb(0, 0, 255)), qPrintable(describe(out.pixel(75, 35))));
    QVERIFY2(near(out.pixel(85, 2), qRgb(0, 160, 0)), qPrintable(describe(out.pixel(85, 2))));
    // (75, 20) lies right of the red quarter and above the blue band. A wrong origin or y
    // direction would paint there.
    QVERIFY2(out.pixel(75, 20) == qRgb(255, 255, 255), qPrintable(describe(out.pixel(75, 20))));
}

// Damaged files: "not a picture" or a partial drawing; never a crash, a hang or
// an unbounded allocation (the whole table runs under the sanitizers in CI).
void TestMetafile::badInputNeverCrashes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("picture"); // expected to load as a picture
    // An intact header-only EMF, the base that several cases below damage.
    const QByteArray good = Emf().build();
    // rec builds a record with a correct size field but returns raw bytes, so it goes in through
    // rawRecord like the records whose size is false.
    auto emfWith = [](const QByteArray& record) { return Emf().rawRecord(record).build(); };
    auto rec = [](quint32 type, const Bytes& params) {
        return Bytes().u32(type).u32(quint32(8 + params.size())).bytes(params.data()).data();
    };

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("four bytes") << QByteArray::fromHex("01000000") << false;
    // 60 bytes stop partway through the header.
    QTest::newRow("EMF header cut short") << good.left(60) << false;
    QTest::newRow("EMF header size past the end") << [&] {
        QByteArray b = good;
        // Overwrites the header-size field at byte 4.
        qToLittleEndian<quint32>(0x7ffffff0, b.data() + 4);
        return b;
    }() << false;
    // Exactly the header, with the closing record cut off, must still load.
    QTest::newRow("EMF without records after header") << good.left(108) << true;
    QTest::newRow("record size past the end")
        << emfWith(Bytes().u32(43).u32(0x10000).zeros(16).data()) << true;
    QTest::newRow("record size 0") << emfWith(Bytes().u32(43).u32(0).zeros(16).data()) << true;
    QTest::newRow("record size not a multiple of 4")
        << emfWith(Bytes().u32(43).u32(13).zeros(16).data()) << true;
    // Claims 0x80000000 points, but only one point follows.
    QTest::newRow("polygon claiming 2^31 points")
        << emfWith(rec(3, Bytes().bytes(rectl(0, 0, 9, 9).data()).u32(0x80000000).i32(1).i32(1))) << true;
    // Claims five million polygons and five million points, but only two counts follow.
    QTest::newRow("poly-polygon with millions of counts")
        << emfWith(rec(8, Bytes().bytes(rectl(0, 0, 9, 9).data()).u32(5000000).u32(5000000).u32(3).u32(3)))
        << true;
    // Two polygons and 3 points in all, yet the counts are 0xffffffff and 4, followed by 24 bytes
    // of points.
    QTest::newRow("poly-polygon counts above the total")
        << emfWith(
               rec(8, Bytes().bytes(rectl(0, 0, 9, 9).data()).u32(2).u32(3).u32(0xffffffff).u32(4).zeros(24)))
        << true;
    // Claims 0x40000000 characters at offset 76, where only one 'A' and a zero unit follow.
    QTest::newRow("text with 2^30 characters") << emfWith(rec(84, Bytes()
                                                                      .bytes(rectl(0, 0, 9, 9).data())
                                                                      .u32(1)
                                                                      .f32(1)
                                                                      .f32(1)
                                                                      .i32(5)
                                                                      .i32(5)
                                                                      .u32(0x40000000)
                                                                      .u32(76)
                                                                      .u32(0)
                                                                      .zeros(16)
                                                                      .u32(0)
                                                                      .u16('A')
                                                                      .u16(0)))
                                               << true;
    // The string offset and the spacing offset both point far beyond the record.
    QTest::newRow("text string offset past the record")
        << emfWith(rec(84, Bytes()
                               .bytes(rectl(0, 0, 9, 9).data())
                               .u32(1)
                               .f32(1)
                               .f32(1)
                               .i32(5)
                               .i32(5)
                               .u32(4)
                               .u32(0xfffffff0)
                               .u32(0)
                               .zeros(16)
                               .u32(0xfffffff8)))
        << true;
    // Selects a font of height INT_MIN, then sets a world transform with a NaN and a 1e38 entry,
    // before drawing one character.
    QTest::newRow("huge font, NaN world transform")
        << Emf()
               .record(82, Bytes().u32(1).i32(std::numeric_limits<qint32>::min()).zeros(84))
               .record(37, Bytes().u32(1))
               .record(35, Bytes()
                               .f32(std::numeric_limits<float>::quiet_NaN())
                               .f32(0)
                               .f32(0)
                               .f32(1e38f)
                               .f32(0)
                               .f32(0))
               .record(84, Bytes()
                               .bytes(rectl(0, 0, 9, 9).data())
                               .u32(1)
                               .f32(1)
                               .f32(1)
                               .i32(5)
                               .i32(5)
                               .u32(1)
                               .u32(76)
                               .u32(0)
                               .zeros(16)
                               .u32(0)
                               .u16('A')
                               .u16(0))
               .build()
        << true;
    // Anisotropic mode with a window extent of 0 × 0 gives no scale from logical to device units;
    // a rectangle follows.
    QTest::newRow("zero window extent, anisotropic") << Emf()
                                                            .record(17, Bytes().u32(8))
                                                            .record(9, Bytes().i32(0).i32(0))
                                                            .record(43, rectl(0, 0, 5, 5))
                                                            .build()
                                                     << true;
    QByteArray bits;
    const QByteArray info = dib24(4, 4, qRgb(1, 2, 3), &bits);
    // Only 10 of the 48 bytes of bits are present (4 rows of 12 bytes).
    QTest::newRow("bitmap bits cut short")
        << emfWith(rec(81, stretchDiBits(0, 0, 9, 9, info, bits.left(10), 4, 4, 0xCC0020))) << true;
    // Width and height sit at bytes 4 and 8 of the bitmap header. Both become 0x7fffffff, while
    // the bits stay those of a 4 × 4 bitmap.
    QByteArray wide = info;
    qToLittleEndian<qint32>(0x7fffffff, wide.data() + 4);
    qToLittleEndian<qint32>(0x7fffffff, wide.data() + 8);
    QTest::newRow("bitmap claiming 2^31 x 2^31")
        << emfWith(rec(81, stretchDiBits(0, 0, 9, 9, wide, bits, 4, 4, 0xCC0020))) << true;
    QByteArray minHeight = info;
    // The height at byte 8 becomes INT_MIN, whose negation does not fit in 32 bits.
    qToLittleEndian<qint32>(std::numeric_limits<qint32>::min(), minHeight.data() + 8);
    QTest::newRow("bitmap height INT_MIN")
        << emfWith(rec(81, stretchDiBits(0, 0, 9, 9, minHeight, bits, 4, 4, 0xCC0020))) << true;
    // The bit count at byte 14 becomes 8 and the compression at byte 16 becomes 1, RLE8 by the row
    // name; 10 bytes of run data follow.
    QByteArray rle = info;
    qToLittleEndian<quint16>(8, rle.data() + 14);
    qToLittleEndian<quint32>(1, rle.data() + 16);
    QTest::newRow("RLE8 runs past the bitmap")
        << emfWith(rec(81, stretchDiBits(0, 0, 9, 9, rle, QByteArray::fromHex("ff01ff0100020505ff00"), 4, 4,
                                         0xCC0020)))
        << true;
    // Hand-written bitmap parameters whose header and bits offsets and sizes all point far past
    // the record.
    QTest::newRow("bitmap offsets past the record") << emfWith(rec(81, Bytes()
                                                                           .bytes(rectl(0, 0, 9, 9).data())
                                                                           .i32(0)
                                                                           .i32(0)
                                                                           .i32(0)
                                                                           .i32(0)
                                                                           .i32(4)
                                                                           .i32(4)
                                                                           .u32(0xffffff00)
                                                                           .u32(0x200)
                                                                           .u32(0xfffffff0)
                                                                           .u32(0x100)
                                                                           .u32(0)
                                                                           .u32(0xCC0020)
                                                                           .i32(9)
                                                                           .i32(9)))
                                                    << true;
    // Region data: a 32-byte header, type 1, a count of 5000000 rectangles with a size of 0, the
    // bounds, and only one rectangle.
    QTest::newRow("clip region with millions of rectangles")
        << emfWith(rec(75, Bytes()
                               .u32(48)
                               .u32(1)
                               .u32(32)
                               .u32(1)
                               .u32(5000000)
                               .u32(0)
                               .bytes(rectl(0, 0, 9, 9).data())
                               .bytes(rectl(0, 0, 5, 5).data())))
        << true;
    Bytes scattered; // 4000 scattered rectangles, combined three times
    // The region header declares 4000 rectangles of 16 bytes each inside the 100 × 50 bounds; the
    // rectangles follow.
    scattered.u32(32).u32(1).u32(4000).u32(16 * 4000).bytes(rectl(0, 0, 100, 50).data());
    for (int i = 0; i < 4000; ++i) {
        // Multiplying by 37 and 53 scatters the corners over 0..99 × 0..49, and the sizes vary
        // from 1 × 1 to 3 × 2.
        const qint32 x = (i * 37) % 100, y = (i * 53) % 50;
        scattered.bytes(rectl(x, y, x + 1 + i % 3, y + 1 + i % 2).data());
    }
    Emf clips;
    // The same region is combined with modes 1, 3 and 4 in turn, then a fill is drawn through the
    // result.
    for (quint32 mode : {1u, 3u, 4u})
        clips.record(75, Bytes().u32(quint32(scattered.size())).u32(mode).bytes(scattered.data()));
    fillRect(clips, qRgb(1, 2, 3), 0, 0, 100, 50);
    QTest::newRow("clip regions of 4000 scattered rectangles") << clips.build() << true;
    Emf saves;
    // 20000 saved states, followed by restores of -2000000000 and 2000000000.
    for (int i = 0; i < 20000; ++i)
        saves.record(33, Bytes());
    saves.record(34, Bytes().i32(-2000000000));
    saves.record(34, Bytes().i32(2000000000));
    QTest::newRow("20000 saved states, restores out of range") << saves.build() << true;
    // Create, select and delete use handles near 2^32 and 2^31 that match none of the others.
    QTest::newRow("object handle 4 billion") << Emf()
                                                    .record(39, solidBrush(0xfffffff0, qRgb(1, 2, 3)))
                                                    .record(37, Bytes().u32(0x7ffffff0))
                                                    .record(40, Bytes().u32(0xffffffff))
                                                    .build()
                                             << true;

    // WMF
    auto wmf = [](const Bytes& records, quint16 objects = 4) {
        // Unlike the header in wmfSizeRules, this one gives 0 for the file size and largest
        // record, and the object count comes from the caller.
        Bytes h;
        h.u16(1).u16(9).u16(0x0300).u32(0).u16(objects).u32(0).u16(0);
        return h.data() + records.data() + Bytes().u32(3).u16(0).data();
    };
    Bytes window;
    // A window extent of 100 × 100 gives the cases below a size to load with.
    window.u32(5).u16(0x020C).i16(100).i16(100);
    // No placeable box, no window and nothing drawn leave no size, so no picture.
    QTest::newRow("WMF header only, nothing drawn") << wmf(Bytes()) << false;
    QTest::newRow("WMF header cut short") << wmf(Bytes()).left(10) << false;
    // A placeable box with 0 units per inch gives no size, and nothing is drawn either.
    QTest::newRow("placeable WMF, 0 units per inch, nothing drawn") << Bytes()
                                                                           .u32(0x9AC6CDD7)
                                                                           .u16(0)
                                                                           .i16(0)
                                                                           .i16(0)
                                                                           .i16(100)
                                                                           .i16(100)
                                                                           .u16(0)
                                                                           .u32(0)
                                                                           .u16(0)
                                                                           .bytes(wmf(Bytes()))
                                                                           .data()
                                                                    << false;
    // The box runs from (100, 100) to (0, 0), but with the window set the file still loads.
    QTest::newRow("placeable WMF, inverted box, window set") << Bytes()
                                                                    .u32(0x9AC6CDD7)
                                                                    .u16(0)
                                                                    .i16(100)
                                                                    .i16(100)
                                                                    .i16(0)
                                                                    .i16(0)
                                                                    .u16(96)
                                                                    .u32(0)
                                                                    .u16(0)
                                                                    .bytes(wmf(window))
                                                                    .data()
                                                             << true;
    // A record claiming 0xffffffff words, the largest a 32-bit size can hold.
    QTest::newRow("WMF record of 2^32-1 words")
        << wmf(Bytes().bytes(window.data()).u32(0xffffffff).u16(0x041B).i16(1).i16(1).i16(0).i16(0)) << true;
    // A size of one word is shorter than the record's own header.
    QTest::newRow("WMF record of 1 word")
        << wmf(Bytes().bytes(window.data()).u32(1).u16(0x041B).i16(1)) << true;
    // A polygon of 65535 points with room for one.
    QTest::newRow("WMF polygon claiming 65535 points")
        << wmf(Bytes().bytes(window.data()).u32(6).u16(0x0324).u16(65535).i16(0).i16(0)) << true;
    // Three polygons of 60000 points each in an 8-word record.
    QTest::newRow("WMF poly-polygon counts past the record")
        << wmf(Bytes().bytes(window.data()).u32(8).u16(0x0538).u16(3).u16(60000).u16(60000).u16(60000).u16(0))
        << true;
    // A text record claiming 60000 characters in 7 words.
    QTest::newRow("WMF text longer than its record")
        << wmf(Bytes().bytes(window.data()).u32(7).u16(0x0A32).i16(5).i16(5).u16(60000).u16(6).i16(0).i16(0))
        << true;
    // A 20-word bitmap record whose bitmap header claims 40 bytes, a width of -4 and a height of
    // 0, and stops after the plane count.
    QTest::newRow("WMF bitmap record with a damaged DIB") << wmf(Bytes()
                                                                     .bytes(window.data())
                                                                     .u32(20)
                                                                     .u16(0x0F43)
                                                                     .u32(0xCC0020)
                                                                     .u16(0)
                                                                     .i16(4)
                                                                     .i16(4)
                                                                     .i16(0)
                                                                     .i16(0)
                                                                     .i16(9)
                                                                     .i16(9)
                                                                     .i16(0)
                                                                     .i16(0)
                                                                     .u32(40)
                                                                     .i32(-4)
                                                                     .i32(0)
                                                                     .u16(1))
                                                          << true;
    Bytes objects;
    objects.bytes(window.data());
    // 70000 brush records against a header that allows 2 objects; the last record names object
    // 65535.
    for (int i = 0; i < 70000; ++i)
        objects.u32(7).u16(0x02FC).u16(0).u32(0x0000ff).u16(0); // brushes never deleted
    objects.u32(4).u16(0x012D).u16(65535);
    QTest::newRow("WMF creating 70000 objects") << wmf(objects, 2) << true;
    // Bytes of another format must not be taken for a metafile.
    QTest::newRow("not a metafile") << QByteArray("GIF89a not really") << false;
}

void TestMetafile::badInputNeverCrashes()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, picture);
    const metafile::MetafileLoad load = metafile::readMetafile(file);
    // Whether a picture results is part of the expectation, so a case that starts or stops loading
    // is noticed.
    QCOMPARE(bool(load.graphic), picture);
    if (!load.graphic)
        return;
    // Every loaded picture must declare a positive size.
    QVERIFY(load.widthHimetric > 0 && load.heightHimetric > 0);
    const Picture pic = Picture::fromVector(load.graphic, load.widthHimetric, load.heightHimetric);
    // Drawing must finish and give an image of the requested size.
    const QImage out = render(pic, QSize(64, 48));
    QCOMPARE(out.size(), QSize(64, 48));
    // The same bytes from a file: a clean load or "not a picture".
    QTemporaryDir dir;
    QFile f(dir.filePath("bad.emf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    const LoadResult r = LoadPicture(f.fileName());
    // Through the file loader the status is Ok or InvalidPicture, never another one.
    QVERIFY(r.status == LoadStatus::Ok || r.status == LoadStatus::InvalidPicture);
}

// Every input the fuzzer once broke the player with loads and draws cleanly
// (the sanitizer builds catch a relapse).
void TestMetafile::fuzzFindingsStayFixed()
{
    // The folder of kept fuzzer inputs must not be empty, so a missing folder fails rather than
    // passing with nothing checked.
    const QDir dir(data("metafiles/fuzz"));
    const QFileInfoList files = dir.entryInfoList(QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QFileInfo& fi : files) {
        QFile f(fi.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const metafile::MetafileLoad load = metafile::readMetafile(f.readAll());
        // The rendered image is discarded; what is checked is that drawing finishes.
        if (load.graphic)
            render(Picture::fromVector(load.graphic, load.widthHimetric, load.heightHimetric), QSize(48, 32));
        const LoadStatus status = LoadPicture(fi.filePath()).status;
        QVERIFY2(status == LoadStatus::Ok || status == LoadStatus::InvalidPicture, qPrintable(fi.fileName()));
    }
}

// A spacing array places every character; the glyphs keep the font's shape
// (the string is not stretched to the sum of the array).
void TestMetafile::spacingArrayPlacesGlyphs_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("advance"); // logical units between the characters
    // Two advances, 30 and 12 units, each written once as wide text and once as ANSI text.
    for (const int advance : {30, 12}) {
        Emf wide;
        // Height -10 asks for a 10-unit character height. The text starts at (5, 10), with
        // `advance` units after each H.
        wide.record(82, fontRecord(1, -10, "DejaVu Sans"));
        wide.record(37, Bytes().u32(1));
        wide.record(84, textRecord(5, 10, "HHH", QByteArray(), {advance, advance, advance}));
        QTest::addRow("EMF, UTF-16, advance %d", advance) << wide.build() << advance;
        Emf ansi;
        ansi.record(82, fontRecord(1, -10, "DejaVu Sans"));
        ansi.record(37, Bytes().u32(1));
        ansi.record(83, textRecord(5, 10, QString(), "HHH", {advance, advance, advance}));
        QTest::addRow("EMF, ANSI, advance %d", advance) << ansi.build() << advance;
    }
    // WMF: window 100 x 50 units on a placeable box of 100 x 50 at 254 per inch (10 units per mm).
    Bytes wmfRecords;
    // Window origin (0, 0) and extent 100 × 50, each written y before x.
    wmfRecords.u32(5).u16(0x020B).i16(0).i16(0);
    wmfRecords.u32(5).u16(0x020C).i16(50).i16(100);
    Bytes font;
    // Height -10, then width, escapement, orientation and weight 400. Four words of zeros follow,
    // then the 32-byte face name.
    font.i16(-10).i16(0).i16(0).i16(0).i16(400).u16(0).u16(0).u16(0).u16(0);
    QByteArray face("DejaVu Sans");
    face.resize(32, 0);
    font.bytes(face);
    // Size in words is 3 for the header plus the data: (18 + 32) / 2 + 3 = 28.
    wmfRecords.u32(quint32(3 + font.size() / 2)).u16(0x02FB).bytes(font.data());
    // Selects object 0, the font created just before.
    wmfRecords.u32(4).u16(0x012D).u16(0);
    Bytes text;
    // y 10 and x 5, 3 characters, options 0, "HHH" plus a zero to fill the word, then three
    // advances of 30.
    text.i16(10).i16(5).i16(3).u16(0).bytes(QByteArray("HHH", 4)).i16(30).i16(30).i16(30);
    // (8 + 4 + 6) / 2 + 3 = 12 words.
    wmfRecords.u32(quint32(3 + text.size() / 2)).u16(0x0A32).bytes(text.data());
    Bytes wmf;
    // A placeable box of 100 × 50 at 254 per inch: 100 / 254 inch is 10 mm, so the picture is 1000
    // × 500 HIMETRIC, like the EMF rows.
    wmf.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(100).i16(50).u16(254).u32(0).u16(0);
    // The file size in words covers 18 header bytes, the records and the 6 closing bytes; the
    // header declares one object.
    wmf.u16(1).u16(9).u16(0x0300).u32(quint32((18 + wmfRecords.size() + 6) / 2)).u16(1).u32(12).u16(0);
    wmf.bytes(wmfRecords.data()).u32(3).u16(0);
    QTest::newRow("WMF, META_EXTTEXTOUT") << wmf.data() << 30;
}

void TestMetafile::spacingArrayPlacesGlyphs()
{
    QFETCH(QByteArray, file);
    QFETCH(int, advance);
    const Picture pic = fromBytes(file);
    QVERIFY(pic.Width() > 0);
    // 100 logical units over 500 pixels: a 50-pixel font, characters `advance` × 5 pixels apart.
    const QImage out = render(pic, QSize(500, 250));
    QFont font("DejaVu Sans");
    font.setPixelSize(50);
    // The width of an H in the font itself at 50 pixels. A string stretched to the sum of the
    // array would widen the glyphs past this.
    const double glyph = QFontMetricsF(font).boundingRect(QChar('H')).width();
    const QList<QPair<int, int>> runs = inkRuns(out);
    QString seen;
    for (const auto& r : runs)
        seen += QStringLiteral(" [%1, %2]").arg(r.first).arg(r.second);
    // Exactly three separate runs; overlapping or split glyphs would change the count.
    QCOMPARE(runs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const int width = runs[i].second - runs[i].first + 1;
        QVERIFY2(
            std::abs(width - glyph) <= 3,
            qPrintable(QStringLiteral("glyph %1 wide, font says %2:%3").arg(width).arg(glyph).arg(seen)));
        // Each glyph starts `advance` × 5 pixels after the one before, within 2: 60 pixels for 12,
        // 150 for 30.
        if (i > 0)
            QVERIFY2(std::abs(runs[i].first - runs[i - 1].first - advance * 5) <= 2, qPrintable(seen));
    }
}

// Symbol fonts keep their characters at Latin code points: they show the
// symbols, not the letters.
void TestMetafile::symbolFontsShowSymbols_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QByteArray>("ansi");
    QTest::addColumn<QString>("wide");     // the same text as the record may carry it in UTF-16
    QTest::addColumn<QString>("expected"); // what the reader sees
    // `wide` is used only when `ansi` is null. `expected` is the Unicode text that must look the
    // same in the same face.
    QTest::newRow("Symbol: Greek") << "Symbol" << QByteArray("abpW") << QString()
                                   << QString::fromUtf8("αβπΩ");
    QTest::newRow("Symbol: relations")
        << "Symbol" << QByteArray("\xA3\xB3\xB9\xA5") << QString() << QString::fromUtf8("≤≥≠∞");
    // The only wide row, with code points from 0xF000 up; its letters image falls back to "abc".
    QTest::newRow("Symbol: private-use UTF-16")
        << "Symbol" << QByteArray() << QString::fromUtf16(u"\uF061\uF0B1\uF0D6", 3)
        << QString::fromUtf8("α±√");
    QTest::newRow("Wingdings: check marks and bullets")
        << "Wingdings" << QByteArray("\xFC\xFB\x6C\x6E") << QString() << QString::fromUtf8("✓✗●■");
    QTest::newRow("MT Extra: ellipses")
        << "MT Extra" << QByteArray("\x4B\x4C") << QString() << QString::fromUtf8("…⋯");
}

void TestMetafile::symbolFontsShowSymbols()
{
    QFETCH(QString, face);
    QFETCH(QByteArray, ansi);
    QFETCH(QString, wide);
    QFETCH(QString, expected);
    // Each image is one line of text in a 20-unit font at (5, 10), rendered at 400 × 200; charset,
    // record type and text vary.
    auto draw = [](const QString& fontFace, quint8 charset, quint32 type, const QString& w,
                   const QByteArray& a) {
        Emf emf;
        emf.record(82, fontRecord(1, -20, fontFace, charset));
        emf.record(37, Bytes().u32(1));
        emf.record(type, textRecord(5, 10, w, a, {}));
        return render(fromBytes(emf.build()), QSize(400, 200));
    };
    // The symbol face with charset 2, through the ANSI record when there are bytes and the wide
    // one otherwise.
    const QImage symbol =
        ansi.isNull() ? draw(face, 2, 84, wide, QByteArray()) : draw(face, 2, 83, QString(), ansi);
    // The symbols themselves, in the same face (code points past 0xFF are taken as they are).
    const QImage unicode = draw(face, 2, 84, expected, QByteArray());
    // The letters that the bytes are in Latin-1.
    const QImage letters = draw("DejaVu Sans", 0, 83, QString(), ansi.isNull() ? QByteArray("abc") : ansi);
    // The symbol image must have ink, so two blank images cannot pass the comparisons below.
    QVERIFY(!inkRuns(symbol).isEmpty());
    // Under 0.5 of 255 per channel means the same glyphs in the same places.
    QVERIFY2(
        meanDifference(symbol, unicode) < 0.5,
        qPrintable(QStringLiteral("differs from the symbols by %1").arg(meanDifference(symbol, unicode))));
    // The symbol image must also differ clearly from the Latin letters in DejaVu Sans.
    QVERIFY(meanDifference(symbol, letters) > 1.0);
}

// Pens of at most one reference-device pixel are one pixel of the output, even
// when the reference device is tiny; wider pens keep their width.
void TestMetafile::hairlinesStayOnePixel_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("minRows");
    QTest::addColumn<int>("maxRows");
    // A line across the picture, 14 × 10 mm, in MM_TEXT: logical units are device pixels.
    auto line = [](int penWidth, qint32 devW, qint32 devH) {
        // The frame is 1399 × 999, or 14 × 10 mm. The device is devW × devH pixels over those 14 ×
        // 10 mm, with matching bounds.
        Emf emf(1399, 999);
        emf.device(devW, devH, 14, 10).bounds(devW - 1, devH - 1);
        // A pen under handle 1 with width `penWidth`, selected, then a move to the left edge at
        // mid height and a line to the right edge.
        emf.record(38, Bytes().u32(1).u32(0).i32(penWidth).i32(0).u32(0));
        emf.record(37, Bytes().u32(1));
        emf.record(27, Bytes().i32(0).i32(devH / 2));
        emf.record(54, Bytes().i32(devW).i32(devH / 2));
        return emf.build();
    };
    // At 800 pixels wide one pixel of a 55-pixel device is 14.5 pixels.
    QTest::newRow("width 0, device 55 px") << line(0, 55, 40) << 1 << 2;
    QTest::newRow("width 1, device 55 px") << line(1, 55, 40) << 1 << 2;
    // On a 1400-pixel device, one device pixel is 800 / 1400 ≈ 0.57 output pixels.
    QTest::newRow("width 1, device 1400 px") << line(1, 1400, 1000) << 1 << 2;
    // Width 4 on the 55-pixel device is 4 × 800 / 55 = 58.2 output pixels, so 55..61 rows are
    // allowed.
    QTest::newRow("width 4, device 55 px: 58 px") << line(4, 55, 40) << 55 << 61;
}

void TestMetafile::hairlinesStayOnePixel()
{
    QFETCH(QByteArray, file);
    QFETCH(int, minRows);
    QFETCH(int, maxRows);
    const Picture pic = fromBytes(file);
    // 14 mm is 1400 HIMETRIC.
    QCOMPARE(pic.Width(), 1400);
    // 800 × 571 keeps the 14:10 proportions (800 × 10 / 14 = 571.4).
    const QImage out = render(pic, QSize(800, 571));
    // Column 400 is the middle, away from the line's ends.
    const int rows = inkedRowsAt(out, 400);
    QVERIFY2(rows >= minRows && rows <= maxRows, qPrintable(QStringLiteral("%1 rows").arg(rows)));
}

// Printed (here: into a PDF at the printout's twips), the hairline is the
// thinnest line of the output device.
void TestMetafile::hairlineInPdfIsOneDevicePixel()
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    // The same 55 × 40-pixel device over 14 × 10 mm as the hairline rows, with a 1-unit pen at y =
    // 20.
    Emf emf(1399, 999);
    emf.device(55, 40, 14, 10).bounds(54, 39);
    emf.record(38, Bytes().u32(1).u32(0).i32(1).i32(0).u32(0));
    emf.record(37, Bytes().u32(1));
    emf.record(27, Bytes().i32(0).i32(20));
    emf.record(54, Bytes().i32(55).i32(20));
    const Picture pic = fromBytes(emf.build());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");
    {
        QPdfWriter writer(pdf);
        // At 1440 dpi, painter units are twips.
        writer.setResolution(1440);
        QPainter painter(&writer);
        // 5143 ≈ 7200 × 10 / 14 keeps the proportions; the picture starts 1 inch from the top and
        // left.
        pic.paint(painter, QRectF(1440, 1440, 7200, 5143)); // 5 inches wide
    }
    QProcess p;
    // Renders the single page in grey at 200 dpi to page.png.
    p.start(pdftoppm, {"-r", "200", "-gray", "-png", "-singlefile", pdf, dir.filePath("page")});
    QVERIFY(p.waitForFinished(30000));
    const QImage page(dir.filePath("page.png"));
    QVERIFY(!page.isNull());
    // 200 dpi: the picture spans x 200..1200; a 1-device-pixel pen would be 18 pixels thick.
    const int rows = inkedRowsAt(page, 700);
    // Column 700 is the middle of the 200..1200 span. 1 to 3 rows pass; 18 would not.
    QVERIFY2(rows >= 1 && rows <= 3, qPrintable(QStringLiteral("%1 rows").arg(rows)));
}

// Header fields that contradict each other or the file are not trusted: the
// drawing stays where the frame and the bounds put it.
void TestMetafile::damagedHeaderKeepsDrawingInFrame_data()
{
    QTest::addColumn<QByteArray>("file");
    // Takes the Emf by value and adds the red left-half fill, so the rows differ only in their
    // headers.
    auto drawn = [](Emf emf) {
        fillRect(emf, qRgb(255, 0, 0), 0, 0, 50, 50); // the left half
        return emf.build();
    };
    // 19 UTF-16 units, including embedded and trailing zeros. Emf::build pads the 38 bytes to 40,
    // giving a 128-byte header with the text at 88.
    const QString text = QString::fromUtf16(u"Pictavon\0Schaden\0\0", 19);
    // Offset 88 is where the text actually starts.
    QTest::newRow("intact, description in the header") << drawn(Emf().description(text, 88, 18));
    // 0x01000058 is 0x01000000 past 88, far beyond the file.
    QTest::newRow("description offset past the file") << drawn(Emf().description(text, 0x01000058, 18));
    // A claimed length of 0x7fffffff.
    QTest::newRow("description length past the file") << drawn(Emf().description(text, 88, 0x7fffffff));
    // With 0 millimetres and no micrometre arguments, the micrometres are 0 too.
    QTest::newRow("device millimetres 0") << drawn(Emf().device(1000, 1000, 0, 0));
    // 1000 pixels over 1 mm.
    QTest::newRow("device of 1000 px over 1 mm") << drawn(Emf().device(1000, 1000, 1, 1));
    // 5000 µm (5 mm) against 100 mm.
    QTest::newRow("micrometres contradict millimetres")
        << drawn(Emf().device(1000, 1000, 100, 100, 5000, 5000));
    // 100 pixels over 100 mm is 1 pixel per mm, so the 10 mm frame would be 10 pixels while the
    // bounds say 100.
    QTest::newRow("device scale puts the drawing outside its frame")
        << drawn(Emf().device(100, 100, 100, 100));
}

void TestMetafile::damagedHeaderKeepsDrawingInFrame()
{
    QFETCH(QByteArray, file);
    const Picture pic = fromBytes(file);
    // 1000 × 500 HIMETRIC from the frame, whatever the device fields say.
    QCOMPARE(pic.Width(), 1000);
    QCOMPARE(pic.Height(), 500);
    // At 100 × 50 the red fill covers x 0..50; three points inside it and three in the right half
    // are checked.
    const QImage out = render(pic, QSize(100, 50));
    for (const QPoint p : {QPoint(5, 5), QPoint(25, 25), QPoint(45, 45)})
        QVERIFY2(near(out.pixel(p), qRgb(255, 0, 0)), qPrintable(describe(out.pixel(p))));
    for (const QPoint p : {QPoint(55, 5), QPoint(75, 25), QPoint(95, 45)})
        QVERIFY2(out.pixel(p) == qRgb(255, 255, 255), qPrintable(describe(out.pixel(p))));
}

// EMF+-only files (no GDI drawing) are drawn from their EMF+ records. The
// picture is 100 × 50 reference pixels, drawn at 200 × 100.
void TestMetafile::emfPlusOnlyFilesPlay_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QPoint>("inked"); // device pixels
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<QPoint>("blank");
    // ARGB colours, with alpha in the top byte.
    const quint32 green = 0xFF00A000, blue = 0xFF0000FF, red = 0xFFFF0000;
    auto file = [](const PlusRecords& records) {
        Emf emf;
        // One comment record holds a non-dual EMF+ header, the drawing records and a closing
        // 0x4002 record. No GDI drawing follows.
        emf.record(70, PlusRecords::header(false).then(records).add(0x4002, 0).comment());
        return emf.build();
    };
    // A rectangle fill with flags 0x8000 and a colour, count 1 and one float rectangle. The
    // default 0xFF00A000 is qRgb(0, 160, 0), the `g` checked below.
    auto fill = [&](float x, float y, float w, float h, quint32 argb = 0xFF00A000) {
        return PlusRecords().add(0x400A, 0x8000, Bytes().u32(argb).u32(1).bytes(rectF(x, y, w, h).data()));
    };
    const QRgb g = qRgb(0, 160, 0);
    // Fills 10..40 × 10..30, so (20, 20) is inside and (70, 20) outside.
    QTest::newRow("rectangles in a colour")
        << file(fill(10, 10, 30, 20)) << QPoint(20, 20) << g << QPoint(70, 20);
    // The rectangle 60, 10, 30, 30 covers x 60..90 and y 10..40, holding (75, 25) and not (20,
    // 20).
    QTest::newRow("brush object, 16-bit rectangles")
        << file(PlusRecords()
                    .add(0x4008, 0x0103, Bytes().u32(PlusVersion).u32(0).u32(blue))
                    .add(0x400A, 0x4003, Bytes().u32(3).u32(1).i16(60).i16(10).i16(30).i16(30)))
        << QPoint(75, 25) << qRgb(0, 0, 255) << QPoint(20, 20);
    QTest::newRow("polygon of packed relative points")
        << file(PlusRecords().add(0x400C, 0x8800,
                                  Bytes().u32(red).u32(3).bytes(QByteArray::fromHex("0a0a2800001e"))))
        << QPoint(45, 15) << qRgb(255, 0, 0) << QPoint(15, 35);
    // The ellipse fills the whole 100 × 50 box: its centre is inked and (2, 2) lies outside its
    // curve.
    QTest::newRow("ellipse") << file(PlusRecords().add(0x400E, 0x8000,
                                                       Bytes().u32(green).bytes(rectF(0, 0, 100, 50).data())))
                             << QPoint(50, 25) << g << QPoint(2, 2);
    Bytes triangle;
    // Path data: version, 3 points, a flags word of 0, the points (0, 0), (100, 0) and (0, 50) as
    // floats, then one type byte per point, padded to a word.
    triangle.u32(PlusVersion).u32(3).u32(0).f32(0).f32(0).f32(100).f32(0).f32(0).f32(50);
    triangle.bytes(QByteArray::fromHex("000181")).zeros(1);
    // The triangle covers the upper left: (10, 10) is inside, and (90, 45) lies beyond the edge
    // from (100, 0) to (0, 50).
    QTest::newRow("path object")
        << file(PlusRecords().add(0x4008, 0x0305, triangle).add(0x4014, 0x8005, Bytes().u32(blue)))
        << QPoint(10, 10) << qRgb(0, 0, 255) << QPoint(90, 45);
    // The same object data split at byte 20 over two records, each led by the total size. The
    // result must match the one-piece row.
    QTest::newRow("path object in continued parts")
        << file(
               PlusRecords()
                   .add(0x4008, 0x8305, Bytes().u32(quint32(triangle.size())).bytes(triangle.data().left(20)))
                   .add(0x4008, 0x8305, Bytes().u32(quint32(triangle.size())).bytes(triangle.data().mid(20)))
                   .add(0x4014, 0x8005, Bytes().u32(blue)))
        << QPoint(10, 10) << qRgb(0, 0, 255) << QPoint(90, 45);
    // The line at y = 25 from x 10 to 90 must ink (50, 25) and leave (50, 15), 10 units away,
    // blank.
    QTest::newRow("pen object draws lines")
        << file(
               PlusRecords()
                   .add(0x4008, 0x0201,
                        Bytes().u32(PlusVersion).u32(0).u32(0).u32(0).f32(6).u32(PlusVersion).u32(0).u32(red))
                   .add(0x400D, 0x0001, Bytes().u32(2).f32(10).f32(25).f32(90).f32(25)))
        << QPoint(50, 25) << qRgb(255, 0, 0) << QPoint(50, 15);
    // Translating by 50 moves the 20 × 20 fill to x 50..70.
    QTest::newRow("translated world")
        << file(PlusRecords().add(0x402D, 0, Bytes().f32(50).f32(0)).then(fill(0, 0, 20, 20)))
        << QPoint(60, 10) << g << QPoint(10, 10);
    // The matrix (0, 1, -1, 0, 50, 0) maps (x, y) to (50 - y, x). The 20 × 10 fill lands on x
    // 40..50 and y 0..20, holding (45, 10) and not (10, 5).
    QTest::newRow("rotated world") << file(PlusRecords()
                                               .add(0x402A, 0,
                                                    Bytes().f32(0).f32(1).f32(-1).f32(0).f32(50).f32(0))
                                               .then(fill(0, 0, 20, 10)))
                                   << QPoint(45, 10) << g << QPoint(10, 5);
    // Translate by 10, then scale by 2 with flags 0x2000. Applied after the translation, the fill
    // covers x 20..40 and y 0..20 and inks (35, 15); applied before it, x 10..30 leaves (35, 15)
    // blank.
    QTest::newRow("scale appended to a translation") << file(PlusRecords()
                                                                 .add(0x402D, 0, Bytes().f32(10).f32(0))
                                                                 .add(0x402E, 0x2000, Bytes().f32(2).f32(2))
                                                                 .then(fill(0, 0, 10, 10)))
                                                     << QPoint(35, 15) << g << QPoint(10, 30);
    // Save under 7, translate, then restore 7, so the fill lands at the origin again.
    QTest::newRow("restore undoes a translation") << file(PlusRecords()
                                                              .add(0x4025, 0, Bytes().u32(7))
                                                              .add(0x402D, 0, Bytes().f32(50).f32(0))
                                                              .add(0x4026, 0, Bytes().u32(7))
                                                              .then(fill(0, 0, 20, 20)))
                                                  << QPoint(10, 10) << g << QPoint(60, 10);
    // The clip keeps 0..50 × 0..50 here; the next row's flags leave only what lies outside that
    // rectangle.
    QTest::newRow("clip rectangle")
        << file(PlusRecords().add(0x4032, 0x0100, rectF(0, 0, 50, 50)).then(fill(0, 0, 100, 50)))
        << QPoint(40, 40) << g << QPoint(75, 25);
    QTest::newRow("clip excludes a rectangle")
        << file(PlusRecords().add(0x4032, 0x0400, rectF(0, 0, 50, 50)).then(fill(0, 0, 100, 50)))
        << QPoint(75, 25) << g << QPoint(40, 40);
    // The 10 × 10 clip is reset before the full fill; -1 turns off the blank check.
    QTest::newRow("reset clip") << file(PlusRecords()
                                            .add(0x4032, 0x0100, rectF(0, 0, 10, 10))
                                            .add(0x4031, 0)
                                            .then(fill(0, 0, 100, 50)))
                                << QPoint(75, 25) << g << QPoint(-1, -1);
    // By the row name the page unit becomes millimetres. 10 mm at 96 per inch is about 37.8 units,
    // covering (30, 30) but not (45, 25).
    QTest::newRow("page in millimetres")
        << file(PlusRecords().add(0x4030, 6, Bytes().f32(1)).then(fill(0, 0, 10, 10))) << QPoint(30, 30) << g
        << QPoint(45, 25);
    Bytes image; // 2 × 2 pixels, 32-bit ARGB, magenta
    // Version, type 1, 2 × 2, a stride of 8 bytes, a pixel-format word and 0, then four magenta
    // pixels.
    image.u32(PlusVersion).u32(1).i32(2).i32(2).i32(8).u32(0x0026200A).u32(0);
    for (int i = 0; i < 4; ++i)
        image.u32(0xFFFF00FF);
    // The 2 × 2 source is drawn into x 50..100, y 0..50.
    QTest::newRow("image object") << file(PlusRecords()
                                              .add(0x4008, 0x0502, image)
                                              .add(0x401A, 0x0002,
                                                   Bytes()
                                                       .u32(0)
                                                       .i32(2)
                                                       .bytes(rectF(0, 0, 2, 2).data())
                                                       .bytes(rectF(50, 0, 50, 50).data())))
                                  << QPoint(75, 25) << qRgb(255, 0, 255) << QPoint(25, 25);
    Bytes inner; // a whole EMF, 1000 x 500 HIMETRIC, blue all over
    {
        Emf nested;
        fillRect(nested, qRgb(0, 0, 255), 0, 0, 100, 50);
        const QByteArray bytes = nested.build();
        // The nested file's object data: version, two words of 2 and 3, the file's byte count,
        // then the file itself.
        inner.u32(PlusVersion).u32(2).u32(3).u32(quint32(bytes.size())).bytes(bytes);
    }
    // The source rectangle is the nested 1000 × 500 HIMETRIC in 96-per-inch units, about 37.8 ×
    // 18.9, drawn into x 50..100, y 0..50.
    QTest::newRow("metafile image")
        << file(PlusRecords()
                    .add(0x4008, 0x0501, inner)
                    .add(0x401A, 0x0001,
                         Bytes()
                             .u32(0)
                             .i32(2)
                             .bytes(rectF(0, 0, 1000 * 96 / 2540.0f, 500 * 96 / 2540.0f).data())
                             .bytes(rectF(50, 0, 50, 50).data())))
        << QPoint(75, 25) << qRgb(0, 0, 255) << QPoint(25, 25);
    // A record of type 0x40FE and a data-less 0x401E come before the full fill, which must still
    // be drawn.
    QTest::newRow("unknown records are skipped")
        << file(PlusRecords().add(0x40FE, 0, Bytes().u32(1).u32(2)).add(0x401E, 1).then(fill(0, 0, 100, 50)))
        << QPoint(50, 25) << g << QPoint(-1, -1);
}

void TestMetafile::emfPlusOnlyFilesPlay()
{
    QFETCH(QByteArray, file);
    QFETCH(QPoint, inked);
    QFETCH(QRgb, color);
    QFETCH(QPoint, blank);
    const Picture pic = fromBytes(file);
    // 1000 HIMETRIC comes from the default frame of the outer EMF.
    QCOMPARE(pic.Width(), 1000);
    const QImage out = render(pic, QSize(200, 100));
    // 200 × 100 doubles each unit, and +1 picks the middle of the 2 × 2 block, so (20, 20) is
    // checked at (41, 41).
    const QPoint at = inked * 2 + QPoint(1, 1);
    QVERIFY2(near(out.pixel(at), color), qPrintable(describe(out.pixel(at))));
    // A negative blank point turns off the blank check.
    if (blank.x() >= 0) {
        const QPoint b = blank * 2 + QPoint(1, 1);
        QVERIFY2(out.pixel(b) == qRgb(255, 255, 255), qPrintable(describe(out.pixel(b))));
    }
}

// EMF+ text: a string in a layout box and glyphs at given positions.
void TestMetafile::emfPlusTextIsDrawn_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QRect>("box"); // device pixels where the text lies
    Bytes font;                     // 20 pixels em, "DejaVu Sans"
    // Version, em size 20, then 2, 0 and 0, and a name length of 11 characters.
    font.u32(PlusVersion).f32(20).u32(2).i32(0).u32(0).u32(11);
    // 11 UTF-16 units are 22 bytes; 2 zero bytes pad them to 24.
    font.bytes(QByteArray(reinterpret_cast<const char*>(u"DejaVu Sans"), 22)).zeros(2);
    auto file = [&](const PlusRecords& drawing) {
        Emf emf;
        // The font object comes after the header and before the drawing records.
        emf.record(
            70, PlusRecords::header(false).add(0x4008, 0x0600, font).then(drawing).add(0x4002, 0).comment());
        return emf.build();
    };
    // Black brush colour, a format word of 0xFFFFFFFF, 4 characters, the layout box 50..100 ×
    // 10..40 and "Haus". The expected box is the layout box.
    QTest::newRow("DrawString in a box")
        << file(PlusRecords().add(0x401C, 0x8000,
                                  Bytes()
                                      .u32(0xFF000000)
                                      .u32(0xFFFFFFFF)
                                      .u32(4)
                                      .bytes(rectF(50, 10, 50, 30).data())
                                      .bytes(QByteArray(reinterpret_cast<const char*>(u"Haus"), 8))))
        << QRect(50, 10, 50, 30);
    // Black, options 1, a matrix word of 0 and two characters placed at (10, 40) and (35, 40). The
    // expected box is 10..55 × 20..45.
    QTest::newRow("DrawDriverString of characters")
        << file(PlusRecords().add(0x4036, 0x8000,
                                  Bytes()
                                      .u32(0xFF000000)
                                      .u32(1)
                                      .u32(0)
                                      .u32(2)
                                      .bytes(QByteArray(reinterpret_cast<const char*>(u"HH"), 4))
                                      .f32(10)
                                      .f32(40)
                                      .f32(35)
                                      .f32(40)))
        << QRect(10, 20, 45, 25);
}

void TestMetafile::emfPlusTextIsDrawn()
{
    QFETCH(QByteArray, file);
    QFETCH(QRect, box);
    const QImage out = render(fromBytes(file), QSize(200, 100));
    // The box scaled to the 200 × 100 output.
    const QRect scaled(box.topLeft() * 2, box.size() * 2);
    // Counts dark pixels, grey below 128, inside and outside the box.
    int inside = 0, outside = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (qGray(out.pixel(x, y)) < 128)
                ++(scaled.contains(x, y) ? inside : outside);
    // More than 40 dark pixels inside shows that text was drawn; none outside shows where it was
    // placed.
    QVERIFY2(inside > 40 && outside == 0,
             qPrintable(QStringLiteral("%1 inside, %2 outside").arg(inside).arg(outside)));
}

// A dual file (EMF+ with a GDI drawing of the same picture) draws from its GDI records.
void TestMetafile::emfPlusDualFileDrawsFromGdi()
{
    Emf emf;
    // header(true) marks the file dual. Its EMF+ fill is green, while the GDI records after it
    // fill red.
    emf.record(70, PlusRecords::header(true)
                       .add(0x400A, 0x8000, Bytes().u32(0xFF00A000).u32(1).bytes(rectF(0, 0, 100, 50).data()))
                       .add(0x4002, 0)
                       .comment());
    fillRect(emf, qRgb(255, 0, 0), 0, 0, 100, 50);
    const QImage out = render(fromBytes(emf.build()), QSize(100, 50));
    // Red in the middle shows that the GDI part was played.
    QVERIFY2(near(out.pixel(50, 25), qRgb(255, 0, 0)), qPrintable(describe(out.pixel(50, 25))));
}

void TestMetafile::emfPlusDualFileWithEmptyGdiPart_data()
{
    // EMF+ records filling green, flagged dual or EMF+ only, beside a GDI part
    // that fills red, sets up state only, or is missing.
    QTest::addColumn<bool>("dual");
    QTest::addColumn<QString>("gdi");
    QTest::addColumn<QString>("shows"); // "green", "red" or "" (no picture)
    // "fill" adds a red GDI fill, and "state" creates, selects and deletes a brush. "none" adds no
    // GDI records, "empty plus" has only the EMF+ header and closing record, and "nothing" has no
    // records at all.
    QTest::newRow("dual, GDI draws: GDI") << true << "fill" << "red";
    QTest::newRow("dual, GDI only sets state: EMF+") << true << "state" << "green";
    QTest::newRow("dual, no GDI records: EMF+") << true << "none" << "green";
    QTest::newRow("EMF+ only: EMF+") << false << "none" << "green";
    QTest::newRow("dual, both parts empty: no picture") << true << "empty plus" << "";
    QTest::newRow("no records at all: no picture") << false << "nothing" << "";
}

void TestMetafile::emfPlusDualFileWithEmptyGdiPart()
{
    // A dual file whose GDI records draw nothing is played from its EMF+
    // records; a drawing that draws nothing at all does not load as a picture
    // (it would print blank).
    QFETCH(bool, dual);
    QFETCH(QString, gdi);
    QFETCH(QString, shows);
    Emf emf;
    // Every row but "nothing" gets an EMF+ comment; "empty plus" leaves out the green fill.
    if (gdi != "nothing") {
        PlusRecords plus = PlusRecords::header(dual);
        if (gdi != "empty plus")
            plus.add(0x400A, 0x8000, Bytes().u32(0xFF00A000).u32(1).bytes(rectF(0, 0, 100, 50).data()));
        emf.record(70, plus.add(0x4002, 0).comment());
    }
    // GDI records follow the EMF+ comment.
    if (gdi == "fill")
        fillRect(emf, qRgb(255, 0, 0), 0, 0, 100, 50);
    // Creates brush 1, selects it and deletes it, drawing nothing.
    if (gdi == "state")
        emf.record(39, solidBrush(1, qRgb(255, 0, 0))).record(37, Bytes().u32(1)).record(40, Bytes().u32(1));
    // Written to a file so that LoadPicture and LoadThumbnail see the bytes as an application
    // would.
    QTemporaryDir dir;
    const QString path = dir.filePath("zeichnung.emf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(emf.build());
    f.close();
    const LoadResult r = LoadPicture(path);
    // No picture also means no thumbnail.
    if (shows.isEmpty()) {
        QCOMPARE(r.status, LoadStatus::InvalidPicture);
        QVERIFY(LoadThumbnail(path, QSize(64, 48)).isNull());
        return;
    }
    QVERIFY(r.ok());
    const QImage out = render(r.picture, QSize(100, 50));
    // Green is the EMF+ colour 0xFF00A000.
    const QRgb want = shows == "green" ? qRgb(0, 160, 0) : qRgb(255, 0, 0);
    QVERIFY2(near(out.pixel(50, 25), want), qPrintable(describe(out.pixel(50, 25))));
}

// QTEST_MAIN provides main(). The moc include below supplies the meta-object code for the slots
// declared in this .cpp file.
QTEST_MAIN(TestMetafile)
#include "test_metafile.moc"

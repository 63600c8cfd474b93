// Walks the ISO boxes 'meta' → 'pitm', 'iinf', 'iprp' ('ipco', 'ipma') to the
// primary item's 'hvcC' and reads the frame size from its sequence parameter
// set. Every length is checked against what is there; nothing throws.
#include "toolkit/HeifCodedSize.h"

#include <QHash>
#include <QIODevice>
#include <QVector>

#include <climits>

#include <optional>

namespace heif
{

namespace
{

// The 'meta' box may hold an EXIF block and thumbnails' properties, never the picture.
constexpr qint64 MaxMetaBytes = 16LL * 1024 * 1024;

// Reads `bytes` (at most 4) big-endian bytes from `at` with no bounds check, so callers check the
// range first. For example, 00 00 01 02 gives 258.
quint32 be(const QByteArray& b, qint64 at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// One box inside `data`: its type and where its body lies.
struct Box {
    // The four type bytes, as they stand in the box header.
    QByteArray type;
    // Offset in `data` where the body starts, just past the 8- or 16-byte header.
    qint64 body = 0;
    // Offset one past the box's last byte, which is the next sibling's start.
    qint64 end = 0;
};

// The boxes in data[from, to).
QVector<Box> children(const QByteArray& data, qint64 from, qint64 to)
{
    QVector<Box> boxes;
    qint64 at = from;
    // Each box opens with a 32-bit size and a 4-byte type. A size of 1 means a 64-bit size follows
    // the type; a size of 0 means the box runs to `to`.
    while (at + 8 <= to) {
        qint64 size = be(data, at, 4);
        qint64 header = 8;
        if (size == 1) {
            if (at + 16 > to)
                break;
            size = (qint64(be(data, at + 8, 4)) << 32) | be(data, at + 12, 4);
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        // A size smaller than its own header, or one reaching past `to`, ends the walk. The boxes
        // read so far are kept, so damage loses only what follows it. For example, at 0 with `to`
        // 100 and a size of 120 returns nothing.
        if (size < header || size > to - at)
            break;
        boxes.append({data.mid(at + 4, 4), at + header, at + size});
        at += size;
    }
    return boxes;
}

// Returns the first box of that type in list order, so a later duplicate is never looked at;
// returns nullopt when there is none.
std::optional<Box> child(const QVector<Box>& boxes, const char* type)
{
    for (const Box& b : boxes)
        if (b.type == type)
            return b;
    return std::nullopt;
}

// Reads the body of the top-level 'meta' box (after its version and flags).
QByteArray readMeta(QIODevice& file)
{
    // Seeks from header to header and reads only the headers, so the boxes before 'meta' (a large
    // 'mdat' among them) are skipped, not read.
    qint64 at = 0;
    const qint64 fileSize = file.size();
    while (at + 8 <= fileSize) {
        if (!file.seek(at))
            return {};
        // Sixteen bytes covers a 64-bit size. Near the file's end fewer may come back, which only
        // matters when the size field is 1.
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return {};
        qint64 size = be(head, 0, 4);
        qint64 header = 8;
        if (size == 1) {
            if (head.size() < 16)
                return {};
            size = (qint64(be(head, 8, 4)) << 32) | be(head, 12, 4);
            header = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < header || size > fileSize - at)
            return {};
        if (head.mid(4, 4) == "meta") {
            // The 16 MB cap is checked on the whole box. The returned bytes leave out the 4-byte
            // version and flags, so offset 0 of the result is the first child box.
            if (size - header < 4 || size > MaxMetaBytes || !file.seek(at + header + 4))
                return {};
            const QByteArray body = file.read(size - header - 4);
            // A short read yields an empty array, the same as no 'meta' at all.
            return body.size() == size - header - 4 ? body : QByteArray();
        }
        at += size;
    }
    return {};
}

// Bits of an RBSP (the emulation prevention bytes taken out), MSB first.
class BitReader
{
public:
    explicit BitReader(const QByteArray& rbsp) : m_data(rbsp) {}
    bool ok() const { return m_ok; }
    quint32 bits(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            // Running past the end marks the reader failed and returns 0. Since m_pos no longer
            // moves, every later read fails as well, and one ok() check after a run of reads
            // catches it.
            if (m_pos >= qint64(m_data.size()) * 8) {
                m_ok = false;
                return 0;
            }
            v = (v << 1) | ((quint8(m_data[m_pos / 8]) >> (7 - m_pos % 8)) & 1);
            ++m_pos;
        }
        return v;
    }
    void skip(int n)
    {
        for (int i = 0; i < n && m_ok; ++i)
            bits(1);
    }
    // Exp-Golomb, unsigned; values beyond 32 bits are damage.
    quint32 ue()
    {
        // Counts leading zero bits (at most 31), then adds that many info bits. For example, 00101
        // has two zeros and info bits 01, giving (1 << 2) - 1 + 1 = 4.
        int zeros = 0;
        while (m_ok && bits(1) == 0)
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        if (!m_ok)
            return 0;
        return quint32((quint64(1) << zeros) - 1 + bits(zeros));
    }

private:
    const QByteArray m_data;
    qint64 m_pos = 0;
    bool m_ok = true;
};

// Moves past profile_tier_level with its general part present: 96 general bits, two flags per
// sub-layer, 2-bit padding up to eight slots, then each flagged sub-layer's 88 profile and 8 level
// bits. For example, one sub-layer means 96 + 2 + 7 × 2 = 112 bits before its own data.
void skipProfileTierLevel(BitReader& r, int maxSubLayersMinus1)
{
    r.skip(88); // general profile space, tier, profile, compatibility and constraint flags
    r.skip(8);  // general level
    QVector<bool> profile(maxSubLayersMinus1), level(maxSubLayersMinus1);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        profile[i] = r.bits(1);
        level[i] = r.bits(1);
    }
    if (maxSubLayersMinus1 > 0)
        for (int i = maxSubLayersMinus1; i < 8; ++i)
            r.skip(2);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (profile[i])
            r.skip(88);
        if (level[i])
            r.skip(8);
    }
}

// One stretch of an item's bytes as its location ('iloc') gives it.
struct Extent {
    quint32 item = 0;
    int method = 0;    // 0: in the file, 1: in the 'idat' box
    qint64 offset = 0; // from the file's (or the 'idat' body's) start, base included
    qint64 length = 0; // 0: to the end of the file
};

// Every extent the 'iloc' box lists, in order; false when the box is damaged
// (what was read before stays in `extents`).
bool locations(const QByteArray& meta, const QVector<Box>& boxes, QVector<Extent>* extents)
{
    // A full box: 4 bytes of version and flags, then two bytes of field sizes and at least a
    // 16-bit item count, so fewer than 8 bytes cannot be read.
    const auto iloc = child(boxes, "iloc");
    if (!iloc || iloc->end - iloc->body < 8)
        return false;
    const int version = quint8(meta[iloc->body]);
    if (version > 2)
        return false;
    qint64 at = iloc->body + 4;
    // The high nibble gives the offset width in bytes and the low nibble the length width.
    const int offsetSize = quint8(meta[at]) >> 4, lengthSize = quint8(meta[at]) & 15;
    // The base offset width is in the high nibble. The index width exists only in versions 1 and
    // 2; in version 0 that nibble is not read.
    const int baseSize = quint8(meta[at + 1]) >> 4, indexSize = version >= 1 ? quint8(meta[at + 1]) & 15 : 0;
    at += 2;
    // A width of 0 means the field is absent; `read` then yields 0 and leaves `at` where it was.
    const auto sizeOk = [](int n) { return n == 0 || n == 4 || n == 8; };
    if (!sizeOk(offsetSize) || !sizeOk(lengthSize) || !sizeOk(baseSize) || !sizeOk(indexSize))
        return false;
    const auto read = [&](int bytes, qint64* value) {
        if (at + bytes > iloc->end)
            return false;
        *value = bytes == 8   ? (qint64(be(meta, at, 4)) << 32) | be(meta, at + 4, 4)
                 : bytes == 4 ? be(meta, at, 4)
                              : 0;
        at += bytes;
        return true;
    };
    qint64 count = 0;
    if (at + (version < 2 ? 2 : 4) > iloc->end)
        return false;
    // The item count and the item ids are 16-bit in versions 0 and 1 and 32-bit in version 2.
    count = be(meta, at, version < 2 ? 2 : 4);
    at += version < 2 ? 2 : 4;
    for (qint64 e = 0; e < count; ++e) {
        const int idBytes = version < 2 ? 2 : 4;
        if (at + idBytes > iloc->end)
            return false;
        const quint32 id = be(meta, at, idBytes);
        at += idBytes;
        int method = 0;
        if (version >= 1) {
            if (at + 2 > iloc->end)
                return false;
            // The construction method is the low 4 bits of a 16-bit field.
            method = int(be(meta, at, 2) & 15);
            at += 2;
        }
        qint64 base = 0;
        if (at + 2 > iloc->end)
            return false;
        at += 2; // data reference index
        if (!read(baseSize, &base) || at + 2 > iloc->end)
            return false;
        const qint64 n = be(meta, at, 2);
        at += 2;
        for (qint64 x = 0; x < n; ++x) {
            qint64 index = 0, offset = 0, length = 0;
            if (!read(indexSize, &index) || !read(offsetSize, &offset) || !read(lengthSize, &length))
                return false;
            // Eight-byte fields with the top bit set read as negative and are refused. The last
            // test keeps base + offset within qint64; for example, base 1000 with offset 24 gives
            // 1024.
            if (offset < 0 || base < 0 || length < 0 || offset > LLONG_MAX - base)
                return false;
            extents->append({id, method, base + offset, length});
        }
    }
    return true;
}

// The bytes of an item, by its location ('iloc'): in the 'idat' box or in the file.
QByteArray itemData(QIODevice& file, const QByteArray& meta, const QVector<Box>& boxes, quint32 item)
{
    // Parses the whole 'iloc' box on every call; one damaged entry anywhere makes every item
    // unreadable.
    QVector<Extent> extents;
    if (!locations(meta, boxes, &extents))
        return {};
    QByteArray data;
    bool found = false;
    // All extents of the item are joined in the order 'iloc' lists them.
    for (const Extent& x : extents) {
        if (x.item != item)
            continue;
        found = true;
        // Descriptors are a few bytes; anything large is not what is wanted here.
        if (x.length <= 0 || x.length > 4096)
            return {};
        if (x.method == 1) {
            const auto idat = child(boxes, "idat");
            // Offsets count from the 'idat' body's start. For example, a 100-byte body with offset
            // 90 and length 20 needs 110 bytes and yields empty.
            if (!idat || x.offset + x.length > idat->end - idat->body)
                return {};
            data += meta.mid(idat->body + x.offset, x.length);
        } else if (x.method == 0) {
            // The device's position is put back even when the seek or read fails, so the caller's
            // reading is not disturbed.
            const qint64 position = file.pos();
            const bool ok = file.seek(x.offset);
            const QByteArray part = ok ? file.read(x.length) : QByteArray();
            file.seek(position);
            if (part.size() != x.length)
                return {};
            data += part;
        } else {
            return {};
        }
    }
    return found ? data : QByteArray();
}

// The items that `from` refers to with references of `type` ('iref').
QVector<quint32> references(const QByteArray& meta, const QVector<Box>& boxes, const char* type, quint32 from)
{
    QVector<quint32> to;
    const auto iref = child(boxes, "iref");
    if (!iref || iref->end - iref->body < 4)
        return to;
    // Version 0 uses 16-bit item ids; any other version uses 32-bit ids.
    const int idBytes = quint8(meta[iref->body]) == 0 ? 2 : 4;
    // Each child box is one reference: its type names the kind, and its body holds the source id,
    // a 16-bit count, then the target ids.
    for (const Box& ref : children(meta, iref->body + 4, iref->end)) {
        if (ref.type != type || ref.end - ref.body < idBytes + 2 || be(meta, ref.body, idBytes) != from)
            continue;
        const int n = int(be(meta, ref.body + idBytes, 2));
        qint64 at = ref.body + idBytes + 2;
        // A count larger than the box stops at what fits. Every matching box for `from` adds its
        // targets in turn.
        for (int k = 0; k < n && at + idBytes <= ref.end; ++k, at += idBytes)
            to.append(be(meta, at, idBytes));
    }
    return to;
}

// The primary item ('pitm').
std::optional<quint32> primaryId(const QByteArray& meta, const QVector<Box>& boxes)
{
    const auto pitm = child(boxes, "pitm");
    // Version 0 needs 4 header bytes plus a 16-bit id; any other version needs a 32-bit id.
    if (!pitm || pitm->end - pitm->body < 6)
        return std::nullopt;
    const bool longId = quint8(meta[pitm->body]) != 0;
    if (longId && pitm->end - pitm->body < 8)
        return std::nullopt;
    return be(meta, pitm->body + 4, longId ? 4 : 2);
}

} // namespace

// The two-byte NAL header carries the unit type in bits 1 to 6 of its first byte; 33 is HEVC's
// sequence parameter set.
QSize hevcSpsSize(const QByteArray& nal)
{
    // NAL header: forbidden bit, type (6 bits), layer, temporal id.
    if (nal.size() < 3 || ((quint8(nal[0]) >> 1) & 0x3f) != 33)
        return {};
    QByteArray rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    // Starts past the header. A 03 byte after two zero bytes is an emulation prevention byte and
    // is dropped, so 00 00 03 01 becomes 00 00 01.
    for (qsizetype i = 2; i < nal.size(); ++i) {
        const quint8 c = quint8(nal[i]);
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        rbsp.append(char(c));
    }
    BitReader r(rbsp);
    r.skip(4); // video parameter set id
    const int maxSubLayersMinus1 = int(r.bits(3));
    r.skip(1);
    // Only 0 to 6 are taken. Larger values would make the padding loop in skipProfileTierLevel run
    // short and misplace every later field.
    if (maxSubLayersMinus1 > 6)
        return {};
    skipProfileTierLevel(r, maxSubLayersMinus1);
    r.ue(); // sequence parameter set id
    const quint32 chroma = r.ue();
    if (chroma > 3)
        return {};
    if (chroma == 3)
        r.skip(1); // separate colour planes
    const quint32 width = r.ue();
    const quint32 height = r.ue();
    quint32 left = 0, right = 0, top = 0, bottom = 0;
    if (r.bits(1)) {
        left = r.ue();
        right = r.ue();
        top = r.ue();
        bottom = r.ue();
    }
    // Any failed read invalidates the result, as does a side of zero or one beyond 2^30.
    if (!r.ok() || width == 0 || height == 0 || width > 1u << 30 || height > 1u << 30)
        return {};
    // Window offsets count in chroma samples. For example, with 4:2:0 (chroma 1), a 1920 × 1088
    // frame with bottom offset 4 loses 2 × 4 rows and gives 1920 × 1080.
    const quint64 subWidth = (chroma == 1 || chroma == 2) ? 2 : 1;
    const quint64 subHeight = chroma == 1 ? 2 : 1;
    const quint64 cropX = subWidth * (quint64(left) + right), cropY = subHeight * (quint64(top) + bottom);
    // A window that removes the whole frame counts as damage.
    if (cropX >= width || cropY >= height)
        return {};
    return QSize(int(width - cropX), int(height - cropY));
}

QSize codedPrimarySize(QIODevice& file)
{
    // The position is restored before anything else, even when no 'meta' is found.
    const qint64 position = file.pos();
    const QByteArray meta = readMeta(file);
    file.seek(position);
    if (meta.isEmpty())
        return {};
    const QVector<Box> boxes = children(meta, 0, meta.size());

    const std::optional<quint32> primaryItem = primaryId(meta, boxes);
    if (!primaryItem)
        return {};
    const quint32 primary = *primaryItem;

    // The items' types.
    const auto iinf = child(boxes, "iinf");
    if (!iinf || iinf->end - iinf->body < 6)
        return {};
    QHash<quint32, QByteArray> types;
    // Entries start after the version and flags and the entry count, which is 16-bit in version 0
    // and 32-bit otherwise. Version 0 therefore starts at body + 6.
    const qint64 entries = iinf->body + 4 + (quint8(meta[iinf->body]) == 0 ? 2 : 4);
    for (const Box& infe : children(meta, entries, iinf->end)) {
        if (infe.type != "infe" || infe.end - infe.body < 4)
            continue;
        const int version = quint8(meta[infe.body]);
        // 'infe' versions 0 and 1 carry no item type; those items get no type here and are never
        // sized.
        if (version < 2)
            continue;
        const int idBytes = version == 2 ? 2 : 4;
        if (infe.end - infe.body < 4 + idBytes + 2 + 4)
            continue;
        // The item type follows the id and a 16-bit protection index. A later entry with the same
        // id replaces the earlier one.
        types.insert(be(meta, infe.body + 4, idBytes), meta.mid(infe.body + 4 + idBytes + 2, 4));
    }

    // The items' properties.
    const auto iprp = child(boxes, "iprp");
    if (!iprp)
        return {};
    const QVector<Box> properties = children(meta, iprp->body, iprp->end);
    const auto ipco = child(properties, "ipco");
    const auto ipma = child(properties, "ipma");
    if (!ipco || !ipma || ipma->end - ipma->body < 8)
        return {};
    const QVector<Box> listed = children(meta, ipco->body, ipco->end);
    QHash<quint32, QVector<int>> associated; // item -> indices into `listed`
    {
        const int version = quint8(meta[ipma->body]);
        // Bit 0 of the flags widens each property index to 16 bits. The top bit of each index (the
        // essential flag) is masked away in either width.
        const bool wideIndex = (quint8(meta[ipma->body + 3]) & 1) != 0;
        const quint32 count = be(meta, ipma->body + 4, 4);
        qint64 at = ipma->body + 8;
        for (quint32 e = 0; e < count; ++e) {
            const int idBytes = version < 1 ? 2 : 4;
            // Any entry running past the box makes the whole result invalid, not just that item.
            if (at + idBytes + 1 > ipma->end)
                return {};
            const quint32 item = be(meta, at, idBytes);
            const int n = quint8(meta[at + idBytes]);
            at += idBytes + 1;
            const int indexBytes = wideIndex ? 2 : 1;
            if (at + qint64(n) * indexBytes > ipma->end)
                return {};
            for (int k = 0; k < n; ++k, at += indexBytes) {
                const quint32 index = be(meta, at, indexBytes) & (wideIndex ? 0x7fff : 0x7f);
                // Indices are 1-based into `listed`, and 0 means no property. For example, the
                // byte 0x83 masks to 3, which is listed[2]. Indices past the list are dropped.
                if (index > 0 && index <= quint32(listed.size()))
                    associated[item].append(int(index - 1));
            }
        }
    }

    // The coded size of one HEVC item, from its decoder configuration.
    const auto hevcItemSize = [&](quint32 item) -> QSize {
        if (types.value(item) != "hvc1")
            return {};
        // The first associated 'hvcC' decides the result. If it holds no SPS the result is
        // invalid, and later 'hvcC' boxes are not tried.
        for (int index : associated.value(item)) {
            const Box& hvcC = listed[index];
            if (hvcC.type != "hvcC")
                continue;
            // The configuration record: 22 bytes, then arrays of NAL units.
            qint64 p = hvcC.body + 22;
            if (p + 1 > hvcC.end)
                return {};
            // The byte after the 22-byte record header counts the NAL unit arrays that follow.
            const int arrays = quint8(meta[p++]);
            for (int a = 0; a < arrays; ++a) {
                if (p + 3 > hvcC.end)
                    return {};
                // The low 6 bits of an array's first byte give its NAL unit type.
                const int nalType = quint8(meta[p]) & 0x3f;
                const int nalus = int(be(meta, p + 1, 2));
                p += 3;
                for (int u = 0; u < nalus; ++u) {
                    if (p + 2 > hvcC.end)
                        return {};
                    const qint64 length = be(meta, p, 2);
                    p += 2;
                    if (p + length > hvcC.end)
                        return {};
                    if (nalType == 33)
                        return hevcSpsSize(meta.mid(p, length));
                    p += length;
                }
            }
            return {};
        }
        return {};
    };

    // An 'hvc1' primary is sized directly and a 'grid' through its tiles; any other type yields an
    // invalid size.
    const QByteArray type = types.value(primary);
    if (type == "hvc1")
        return hevcItemSize(primary);
    if (type != "grid")
        return {};

    // A grid: its descriptor (rows, columns, output size) and its tiles.
    const QByteArray descriptor = itemData(file, meta, boxes, primary);
    // The descriptor holds version, flags, rows − 1, columns − 1, then 16-bit output width and
    // height. Bit 0 of the flags makes those two fields 32-bit, which needs 12 bytes.
    if (descriptor.size() < 8)
        return {};
    const int rows = quint8(descriptor[2]) + 1, columns = quint8(descriptor[3]) + 1;
    const bool wide = (quint8(descriptor[1]) & 1) != 0;
    if (wide && descriptor.size() < 12)
        return {};
    const qint64 outWidth = be(descriptor, 4, wide ? 4 : 2);
    const qint64 outHeight = be(descriptor, wide ? 8 : 6, wide ? 4 : 2);
    const QVector<quint32> tiles = references(meta, boxes, "dimg", primary);
    // The 'dimg' references must number exactly rows × columns; for example, a descriptor with
    // bytes 1 and 2 at positions 2 and 3 needs 6 tiles.
    if (tiles.size() != rows * columns)
        return {};
    // Only the first tile's coded size is read, and it stands for every tile.
    const QSize tile = hevcItemSize(tiles.first());
    if (!tile.isValid())
        return {};
    // What the tiles can cover, cut to the output size.
    const qint64 width = std::min<qint64>(outWidth, qint64(tile.width()) * columns);
    const qint64 height = std::min<qint64>(outHeight, qint64(tile.height()) * rows);
    if (width <= 0 || height <= 0)
        return {};
    // Clamped so that int sides cannot wrap.
    return QSize(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
}

bool primaryDataInFile(QIODevice& file)
{
    const qint64 position = file.pos();
    const QByteArray meta = readMeta(file);
    file.seek(position);
    if (meta.isEmpty())
        return false;
    const QVector<Box> boxes = children(meta, 0, meta.size());
    const std::optional<quint32> primary = primaryId(meta, boxes);
    QVector<Extent> extents;
    // Any damage in 'pitm' or 'iloc' reports the data as not in the file.
    if (!primary || !locations(meta, boxes, &extents))
        return false;
    // The picture's own item and the pictures it is made of (a grid's tiles).
    QVector<quint32> items{*primary};
    items += references(meta, boxes, "dimg", *primary);
    const qint64 fileSize = file.size();
    const auto idat = child(boxes, "idat");
    // Without 'idat', its size counts as 0, so a method-1 extent passes only with offset 0 and
    // length 0.
    const qint64 idatSize = idat ? idat->end - idat->body : 0;
    for (const quint32 item : items) {
        bool located = false;
        for (const Extent& x : extents) {
            if (x.item != item)
                continue;
            located = true;
            // Construction methods other than 0 and 1 get -1, so any non-negative offset fails the
            // next test.
            const qint64 within = x.method == 0 ? fileSize : x.method == 1 ? idatSize : -1;
            // Written as a subtraction so that offset + length cannot overflow. For example, a
            // 5000-byte file with offset 4000 and length 1500 fails because 1500 > 1000. A length
            // of 0 passes when the offset lies within the file.
            if (x.offset > within || x.length > within - x.offset)
                return false;
        }
        // An item that 'iloc' does not list at all counts as missing.
        if (!located)
            return false;
    }
    return true;
}

} // namespace heif

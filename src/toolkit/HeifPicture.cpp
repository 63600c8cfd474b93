// HEIF reading over a QIODevice: libheif pulls the bytes it needs through a
// reader of our own, so a thumbnail reads the file's boxes and the small
// thumbnail item, not the whole photo.
#include "toolkit/HeifPicture.h"

#include "toolkit/HeifCodedSize.h"
#include "work/Work.h"

#include <QFile>
#include <QIODevice>
#include <QThread>

#include <libheif/heif.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace heif
{

namespace
{

std::atomic<bool> g_pretendMissing{false};

#define PICTAVON_HEIF_FUNCTIONS(F)                                                                           \
    F(check_filetype)                                                                                        \
    F(context_alloc)                                                                                         \
    F(context_free)                                                                                          \
    F(context_get_primary_image_handle)                                                                      \
    F(context_read_from_reader)                                                                              \
    F(context_set_max_decoding_threads)                                                                      \
    F(decode_image)                                                                                          \
    F(decoding_options_alloc)                                                                                \
    F(decoding_options_free)                                                                                 \
    F(have_decoder_for_format)                                                                               \
    F(image_get_height)                                                                                      \
    F(image_get_plane_readonly)                                                                              \
    F(image_get_width)                                                                                       \
    F(image_handle_get_height)                                                                               \
    F(image_handle_get_ispe_height)                                                                          \
    F(image_handle_get_ispe_width)                                                                           \
    F(image_handle_get_list_of_metadata_block_IDs)                                                           \
    F(image_handle_get_list_of_thumbnail_IDs)                                                                \
    F(image_handle_get_metadata)                                                                             \
    F(image_handle_get_metadata_size)                                                                        \
    F(image_handle_get_number_of_thumbnails)                                                                 \
    F(image_handle_get_thumbnail)                                                                            \
    F(image_handle_get_width)                                                                                \
    F(image_handle_has_alpha_channel)                                                                        \
    F(image_handle_is_premultiplied_alpha)                                                                   \
    F(image_handle_release)                                                                                  \
    F(image_release)                                                                                         \
    F(init)

// libheif is opened when the first HEIF file is met, not when the program
// starts: it brings its codecs (HEVC, AV1 and their encoders) with it, which
// a folder of camera JPEGs never needs.
struct Library {
    bool loaded = false;
#define PICTAVON_HEIF_FUNCTION(name) decltype(&::heif_##name) name = nullptr;
    PICTAVON_HEIF_FUNCTIONS(PICTAVON_HEIF_FUNCTION)
#undef PICTAVON_HEIF_FUNCTION
};

// The library, opened and set up on first use (any thread); `loaded` false
// when it is not installed or lacks a function (then no HEIF file is decoded).
const Library& lib()
{
    static const Library library = [] {
        Library l;
        void* handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return l;
        bool all = true;
#define PICTAVON_HEIF_FUNCTION(name)                                                                         \
    l.name = reinterpret_cast<decltype(l.name)>(dlsym(handle, "heif_" #name));                               \
    all = all && l.name;
        PICTAVON_HEIF_FUNCTIONS(PICTAVON_HEIF_FUNCTION)
#undef PICTAVON_HEIF_FUNCTION
        if (!all)
            return Library();
        l.init(nullptr);
        l.loaded = true;
        return l;
    }();
    return library;
}

// ---- libheif reads through the device

int64_t devicePosition(void* userdata)
{
    return static_cast<QIODevice*>(userdata)->pos();
}

int deviceRead(void* data, size_t size, void* userdata)
{
    auto* device = static_cast<QIODevice*>(userdata);
    qint64 done = 0;
    while (done < qint64(size)) {
        const qint64 n = device->read(static_cast<char*>(data) + done, qint64(size) - done);
        if (n <= 0)
            return 1;
        done += n;
    }
    return 0;
}

int deviceSeek(int64_t position, void* userdata)
{
    auto* device = static_cast<QIODevice*>(userdata);
    if (position < 0 || position > device->size())
        return 1;
    return device->seek(position) ? 0 : 1;
}

heif_reader_grow_status deviceWaitForSize(int64_t target, void* userdata)
{
    // Files on disk do not grow: what lies beyond the end never comes.
    return target <= static_cast<QIODevice*>(userdata)->size() ? heif_reader_grow_status_size_reached
                                                               : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader DeviceReader = {1, devicePosition, deviceRead, deviceSeek, deviceWaitForSize};

struct ContextFree {
    void operator()(heif_context* c) const { lib().context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { lib().image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { lib().image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { lib().decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

// An opened file: the context and its primary image.
struct Opened {
    Context context;
    Handle primary;
    LoadStatus status = LoadStatus::InvalidPicture;
};

bool fitsPixelCap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    return qint64(width) * qint64(height) <= qint64(PictureAllocationLimitMB) * 1024 * 1024 / 4;
}

bool isTooLarge(const heif_error& error)
{
    return error.code == heif_error_Memory_allocation_error ||
           error.subcode == heif_suberror_Security_limit_exceeded;
}

Opened open(QIODevice& file, int decodingThreads)
{
    Opened o;
    if (!file.isOpen() || !file.seek(0))
        return o;
    if (!looksLikeHeif(file.peek(SignatureBytes)))
        return o;
    if (!lib().loaded)
        return o;
    o.context.reset(lib().context_alloc());
    if (!o.context)
        return o;
    lib().context_set_max_decoding_threads(o.context.get(), decodingThreads);
    heif_error err = lib().context_read_from_reader(o.context.get(), &DeviceReader, &file, nullptr);
    if (err.code != heif_error_Ok) {
        o.status = isTooLarge(err) ? LoadStatus::TooLarge : LoadStatus::InvalidPicture;
        return o;
    }
    heif_image_handle* handle = nullptr;
    err = lib().context_get_primary_image_handle(o.context.get(), &handle);
    if (err.code != heif_error_Ok || !handle) {
        o.status = isTooLarge(err) ? LoadStatus::TooLarge : LoadStatus::InvalidPicture;
        return o;
    }
    o.primary.reset(handle);
    // The size after rotation; the stored (ispe) size counts for the cap as well.
    const int w = lib().image_handle_get_width(handle), h = lib().image_handle_get_height(handle);
    if (w <= 0 || h <= 0) {
        o.status = LoadStatus::InvalidPicture;
        return o;
    }
    // A size box declaring more than the coded frame holds (16000 x 16000
    // over 64 x 48) is damage, before it counts as too large. (Sides compared
    // shorter with shorter: some writers give a turned picture's size box turned.)
    const QSize coded = codedPrimarySize(file);
    const int ispeW = lib().image_handle_get_ispe_width(handle);
    const int ispeH = lib().image_handle_get_ispe_height(handle);
    if (coded.isValid() && (std::min(coded.width(), coded.height()) < std::min(ispeW, ispeH) ||
                            std::max(coded.width(), coded.height()) < std::max(ispeW, ispeH))) {
        o.status = LoadStatus::InvalidPicture;
        return o;
    }
    if (!fitsPixelCap(w, h) || !fitsPixelCap(std::max(1, lib().image_handle_get_ispe_width(handle)),
                                             std::max(1, lib().image_handle_get_ispe_height(handle)))) {
        o.status = LoadStatus::TooLarge;
        return o;
    }
    o.status = LoadStatus::Ok;
    return o;
}

// Decodes an image item to 8-bit pixels with its rotation, mirroring and cropping applied.
QImage decode(heif_image_handle* handle, LoadStatus* status)
{
    if (status)
        *status = LoadStatus::InvalidPicture;
    if (!decoderAvailable())
        return {};
    const bool alpha = lib().image_handle_has_alpha_channel(handle);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(lib().decoding_options_alloc());
    if (!options)
        return {};
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image* raw = nullptr;
    // Always RGBA (opaque pictures get 255): Qt turns that into its own
    // format in one optimised pass.
    const heif_error err =
        lib().decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    Image image(raw);
    if (err.code != heif_error_Ok || !image) {
        if (status && isTooLarge(err))
            *status = LoadStatus::TooLarge;
        return {};
    }
    const int w = lib().image_get_width(image.get(), heif_channel_interleaved);
    const int h = lib().image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = lib().image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || w <= 0 || h <= 0 || stride < w * 4)
        return {};
    if (!fitsPixelCap(w, h)) {
        if (status)
            *status = LoadStatus::TooLarge;
        return {};
    }
    // A view of libheif's pixels, copied into the format the JPEG reader gives.
    const bool premultiplied = alpha && lib().image_handle_is_premultiplied_alpha(handle);
    const QImage view(pixels, w, h, stride,
                      premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    QImage out = view.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull() || out.constBits() == view.constBits()) {
        if (status)
            *status = LoadStatus::TooLarge;
        return {};
    }
    if (status)
        *status = LoadStatus::Ok;
    return out;
}

// The EXIF block of an image item from the TIFF header ("II" or "MM") on;
// empty when it has none.
QByteArray exifOf(heif_image_handle* handle)
{
    heif_item_id id = 0;
    if (lib().image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return {};
    const size_t size = lib().image_handle_get_metadata_size(handle, id);
    // An EXIF block is small; a claim beyond a few megabytes is damage.
    if (size < 4 + 8 || size > 16 * 1024 * 1024)
        return {};
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (lib().image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
        return {};
    // The block starts with the (big-endian) distance from its fifth byte to the TIFF header.
    const quint32 skip = (quint32(quint8(data[0])) << 24) | (quint32(quint8(data[1])) << 16) |
                         (quint32(quint8(data[2])) << 8) | quint32(quint8(data[3]));
    if (skip > quint32(data.size() - 4 - 8))
        return {};
    QByteArray tiff = data.mid(4 + qsizetype(skip));
    // Some writers put "Exif\0\0" in front of the TIFF header without counting it.
    if (tiff.startsWith(QByteArray("Exif\0\0", 6)))
        tiff.remove(0, 6);
    if (!tiff.startsWith("II") && !tiff.startsWith("MM"))
        return {};
    return tiff;
}

// Decodes the primary image whole; tests count these through the gate.
QImage decodePrimary(QIODevice& file, heif_image_handle* primary, LoadStatus* status)
{
    // Files are opened by descriptor (their names' bytes): the path is the descriptor's.
    auto* opened = qobject_cast<QFile*>(&file);
    QString path = opened ? opened->fileName() : QString();
    if (opened && path.isEmpty() && opened->handle() >= 0)
        path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(opened->handle()));
    Work::pass(Checkpoint::HeifDecode, path);
    return decode(primary, status);
}

} // namespace

bool looksLikeHeif(const QByteArray& head)
{
    // An ISO media file whose first box is "ftyp" and which names an HEIF brand,
    // major or compatible, as far as the head shows them: told without libheif,
    // so that no other file (a video) opens it.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                         "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    const quint32 boxSize = quint32(quint8(head[0])) << 24 | quint32(quint8(head[1])) << 16 |
                            quint32(quint8(head[2])) << 8 | quint32(quint8(head[3]));
    const qsizetype end = std::min<qsizetype>(head.size(), boxSize);
    bool named = false;
    // The major brand, the minor version (skipped), then the compatible brands.
    for (qsizetype at = 8; at + 4 <= end && !named; at += at == 8 ? 8 : 4)
        for (const char* brand : brands)
            named = named || head.mid(at, 4) == brand;
    if (!named || !lib().loaded)
        return named;
    const heif_filetype_result r =
        lib().check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
    return r == heif_filetype_yes_supported || r == heif_filetype_yes_unsupported;
}

bool decoderAvailable()
{
    if (g_pretendMissing)
        return false;
    return lib().loaded && lib().have_decoder_for_format(heif_compression_HEVC) != 0;
}

void pretendDecoderMissing(bool missing)
{
    g_pretendMissing = missing;
}

LoadResult loadPicture(QIODevice& file)
{
    LoadResult result;
    result.status = LoadStatus::InvalidPicture;
    // One photo for a window: libheif may decode the tiles of a grid image in parallel.
    Opened o = open(file, std::max(1, QThread::idealThreadCount()));
    if (o.status != LoadStatus::Ok) {
        result.status = o.status;
        return result;
    }
    LoadStatus status = LoadStatus::InvalidPicture;
    const QImage image = decodePrimary(file, o.primary.get(), &status);
    if (image.isNull()) {
        result.status = status;
        return result;
    }
    result.picture = Picture::fromImage(image);
    result.status = LoadStatus::Ok;
    return result;
}

LoadStatus readPictureSize(QIODevice& file, QSize* upright)
{
    Opened o = open(file, 1);
    if (o.status != LoadStatus::Ok)
        return o.status;
    if (!decoderAvailable())
        return LoadStatus::InvalidPicture;
    if (upright)
        *upright = QSize(lib().image_handle_get_width(o.primary.get()),
                         lib().image_handle_get_height(o.primary.get()));
    return LoadStatus::Ok;
}

QImage loadThumbnail(QIODevice& file, const QSize& box)
{
    if (!box.isValid() || box.isEmpty())
        return {};
    // Thumbnails are made on every core already: one thread per file.
    Opened o = open(file, 1);
    if (o.status != LoadStatus::Ok)
        return {};
    const QImage image = decodePrimary(file, o.primary.get(), nullptr);
    if (image.isNull())
        return {};
    if (image.width() <= box.width() && image.height() <= box.height())
        return image;
    return image.scaled(image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

EmbeddedThumbnail readEmbeddedThumbnail(QIODevice& file,
                                        const std::function<bool(QSize thumbnail, QSize picture)>& acceptable)
{
    EmbeddedThumbnail result =
        readBestEmbeddedThumbnail(file, [&acceptable](QSize thumb, const EmbeddedThumbnail& p) {
            return !acceptable || acceptable(thumb, p.pictureSize) ? 1 : 0;
        });
    if (result.image.isNull())
        result.pictureSize = QSize();
    return result;
}

EmbeddedThumbnail readBestEmbeddedThumbnail(QIODevice& file, const ThumbnailRank& rank)
{
    EmbeddedThumbnail result;
    Opened o = open(file, 1);
    if (o.status != LoadStatus::Ok)
        return result;
    result.pictureSize =
        QSize(lib().image_handle_get_width(o.primary.get()), lib().image_handle_get_height(o.primary.get()));
    result.exif = exifOf(o.primary.get());
    result.pictureDataInFile = primaryDataInFile(file);
    if (lib().image_handle_get_number_of_thumbnails(o.primary.get()) < 1)
        return result;
    heif_item_id ids[4] = {};
    const int n = std::min(4, lib().image_handle_get_list_of_thumbnail_IDs(o.primary.get(), ids, 4));
    struct Candidate {
        Handle handle;
        QSize size;
        int rank = 0;
    };
    std::vector<Candidate> candidates;
    for (int k = 0; k < n; ++k) {
        heif_image_handle* raw = nullptr;
        if (lib().image_handle_get_thumbnail(o.primary.get(), ids[k], &raw).code != heif_error_Ok || !raw)
            continue;
        Handle thumb(raw);
        const QSize size(lib().image_handle_get_width(raw), lib().image_handle_get_height(raw));
        if (size.isEmpty() || !fitsPixelCap(size.width(), size.height()))
            continue;
        const int wanted = rank ? rank(size, result) : 1;
        if (wanted > 0)
            candidates.push_back({std::move(thumb), size, wanted});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank > b.rank; });
    for (const Candidate& c : candidates) {
        QImage image = decode(c.handle.get(), nullptr);
        // What was decoded must be what was ranked (the transforms turn both).
        if (image.isNull() || image.size() != c.size)
            continue;
        result.image = std::move(image);
        return result;
    }
    return result;
}

QByteArray readExif(QIODevice& file)
{
    Opened o = open(file, 1);
    if (!o.primary)
        return {};
    return exifOf(o.primary.get());
}

} // namespace heif

// Scaled decoding: JPEG files through the decoder's own DCT scaling (it
// decodes at 1/2, 1/4 or 1/8 of the size and smooths the rest), every other
// raster picture decoded whole and then reduced.
#include "toolkit/ScaledDecode.h"

#include "toolkit/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <new>

namespace
{

bool limited(QSize limit)
{
    return limit.isValid() && !limit.isEmpty();
}

// A picture that LoadPicture would load: its pixels reduced afterwards.
LoadResult reducedAfterLoading(const QString& path, const PixelLimit& limit)
{
    LoadResult result = LoadPicture(path);
    if (!result.ok() || !result.picture.isRaster() || !limit)
        return result;
    const Picture& whole = result.picture;
    const QSize wanted = limit(whole.pixelSize(), whole.Width(), whole.Height());
    const QImage reduced = ReduceToFit(whole.image(), wanted);
    if (reduced.cacheKey() != whole.image().cacheKey())
        result.picture = Picture::fromImage(reduced, whole.Width(), whole.Height());
    return result;
}

} // namespace

QImage ReduceToFit(const QImage& image, QSize limit)
{
    if (image.isNull() || !limited(limit) ||
        (image.width() <= limit.width() && image.height() <= limit.height()))
        return image;
    const QSize target = image.size().scaled(limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

LoadResult LoadPictureScaled(const QString& path, const PixelLimit& limit)
{
    return GuardedLoad([&]() -> LoadResult {
        LoadResult result;
        QFile file;
        if (!OpenUserFile(path, file)) {
            result.status = LoadStatus::Unreadable;
            return result;
        }
        QImageReader reader(&file);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        reader.setAllocationLimit(PictureAllocationLimitMB);
        // Only JPEG decodes cheaper when it is smaller; everything else (metafiles,
        // HEIF, BMP, GIF, damaged files) goes the ordinary way.
        const QSize stored = reader.canRead() && reader.format() == "jpeg" ? reader.size() : QSize();
        if (!stored.isValid() || stored.isEmpty() ||
            qint64(stored.width()) * stored.height() > qint64(PictureAllocationLimitMB) * 1024 * 1024 / 4) {
            file.close();
            return reducedAfterLoading(path, limit);
        }
        if (JpegTooShortForItsSize(file.size(), stored)) {
            result.status = LoadStatus::InvalidPicture;
            return result;
        }
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? stored.transposed() : stored;
        const int widthHimetric = Picture::pixelsToHimetric(upright.width());
        const int heightHimetric = Picture::pixelsToHimetric(upright.height());
        const QSize wanted = limit ? limit(upright, widthHimetric, heightHimetric) : QSize();
        if (limited(wanted) && (upright.width() > wanted.width() || upright.height() > wanted.height())) {
            // The decoder scales before it turns the picture: the size is given as stored.
            const QSize target = upright.scaled(wanted, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            reader.setScaledSize(turned ? target.transposed() : target);
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            result.status = LoadStatus::InvalidPicture;
            return result;
        }
        result.picture = Picture::fromImage(ReduceToFit(image, wanted), widthHimetric, heightHimetric);
        result.status = LoadStatus::Ok;
        return result;
    });
}

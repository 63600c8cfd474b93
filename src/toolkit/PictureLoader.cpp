// Picture loading through Qt's image readers.
#include "toolkit/PictureLoader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

LoadResult LoadPicture(const QString& path)
{
    LoadResult result;
    QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        result.status = LoadStatus::Unreadable;
        return result;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(PictureAllocationLimitMB);
    QImage image = reader.read();
    if (image.isNull()) {
        result.status = reader.error() == QImageReader::FileNotFoundError ? LoadStatus::Unreadable
                                                                          : LoadStatus::InvalidPicture;
        return result;
    }
    result.picture = Picture::fromImage(image);
    result.status = LoadStatus::Ok;
    return result;
}

QImage LoadThumbnail(const QString& path, const QSize& box)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(PictureAllocationLimitMB);
    QSize size = reader.size();
    if (size.isValid() && box.isValid() && (size.width() > box.width() || size.height() > box.height())) {
        // EXIF rotation swaps the sides after decoding.
        const bool swapped = reader.transformation() & QImageIOHandler::TransformationRotate90;
        QSize target = size.scaled(swapped ? box.transposed() : box, Qt::KeepAspectRatio);
        reader.setScaledSize(target.expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

bool SaveBitmapAsBmp(const QImage& image, const QString& path)
{
    if (image.isNull())
        return false;
    QImageWriter writer(path, "bmp");
    return writer.write(image.convertToFormat(QImage::Format_RGB32));
}

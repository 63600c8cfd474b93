// pictavon-bench-hostile [FOLDER]: hostile pictures through the real main
// window, each stage in a child process of its own whose peak memory (VmHWM)
// is reported: the grid's thumbnail, the click into the slot with the printed
// page, and the editor ("Übernehmen" included). The pictures are made here at
// their full size (a 16000 x 16000 GIF, a JPEG of a few KB declaring
// 16000 x 16000, HEIC files declaring more than they hold, a 12-megapixel
// photo under a Latin-1 name, names with a line break and a tab), in FOLDER or
// a temporary folder. Bounds: 150 MB for a thumbnail, 600 MB for slot and page.
//
//   pictavon-bench-hostile                    the table
//   pictavon-bench-hostile --child STAGE DIR  one stage on the one file in DIR
#include "UiDriver.h"
#include "toolkit/FileNames.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr double ThumbnailBoundMb = 150;
constexpr double SlotAndPageBoundMb = 600;

// ---- making the pictures

// A GIF of w x h pixels, all of colour 0 of a two-colour table, LZW-coded
// (codes grow to 12 bits, a clear code when the table is full).
QByteArray uniformGif(int w, int h)
{
    QByteArray gif("GIF89a");
    auto word = [&gif](int v) { gif.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    word(w);
    word(h);
    gif.append(char(0x80)).append(char(0)).append(char(0)); // global table, two colours
    gif.append(QByteArray::fromHex("d8d8d8"
                                   "202020"));
    gif.append(char(0x2C));
    word(0), word(0), word(w), word(h);
    gif.append(char(0));
    const int minCodeSize = 2, clearCode = 1 << minCodeSize;
    gif.append(char(minCodeSize));

    QByteArray data; // the code stream, then cut into blocks of 255
    quint32 bitBuffer = 0;
    int bits = 0;
    auto put = [&](int code, int size) {
        bitBuffer |= quint32(code) << bits;
        bits += size;
        while (bits >= 8) {
            data.append(char(bitBuffer & 0xFF));
            bitBuffer >>= 8;
            bits -= 8;
        }
    };
    std::vector<std::array<int, 2>> next(4096, {0, 0});
    int codeSize = minCodeSize + 1, maxCode = clearCode + 1, current = -1;
    put(clearCode, codeSize);
    const qint64 pixels = qint64(w) * h;
    for (qint64 i = 0; i < pixels; ++i) {
        const int value = 0;
        if (current < 0) {
            current = value;
        } else if (next[size_t(current)][value]) {
            current = next[size_t(current)][value];
        } else {
            put(current, codeSize);
            next[size_t(current)][value] = ++maxCode;
            if (maxCode >= (1 << codeSize))
                ++codeSize;
            if (maxCode == 4095) {
                put(clearCode, codeSize);
                std::fill(next.begin(), next.end(), std::array<int, 2>{0, 0});
                codeSize = minCodeSize + 1;
                maxCode = clearCode + 1;
            }
            current = value;
        }
    }
    put(current, codeSize);
    put(clearCode + 1, codeSize);
    if (bits > 0)
        data.append(char(bitBuffer & 0xFF));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        gif.append(char(n));
        gif.append(data.mid(at, n));
    }
    gif.append(char(0)).append(char(0x3B));
    return gif;
}

QByteArray jpeg(const QImage& image, int quality = 85)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// A photo-like picture: gradients, shapes and noise (JPEG cannot make it tiny).
QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(90, 120, 160));
    g.setColorAt(1, QColor(200, 170, 120));
    p.fillRect(image.rect(), g);
    QRandomGenerator random(32);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
        p.drawEllipse(QPoint(random.bounded(w), random.bounded(h)), random.bounded(w / 20 + 1),
                      random.bounded(h / 20 + 1));
    }
    p.end();
    for (int y = 0; y < h; y += 3) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] ^= random.generate() & 0x0f0f0f;
    }
    return image;
}

// A JPEG whose frame header declares w x h (its data is a small picture's).
QByteArray jpegDeclaring(const QByteArray& small, int w, int h)
{
    QByteArray out = small;
    for (int i = 2; i + 9 < out.size(); ++i) {
        const auto m = quint8(out[i + 1]);
        if (quint8(out[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            qToBigEndian<quint16>(quint16(h), out.data() + i + 5);
            qToBigEndian<quint16>(quint16(w), out.data() + i + 7);
            break;
        }
    }
    return out;
}

// A 64 x 48 HEIC whose size boxes declare w x h.
QByteArray heicDeclaring(int w, int h)
{
    QFile f(QStringLiteral(PICTAVON_TEST_DATA "/heif/plain.heic"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    for (qsizetype at = data.indexOf("ispe"); at >= 0 && at + 16 <= data.size();
         at = data.indexOf("ispe", at + 4)) {
        qToBigEndian<quint32>(quint32(w), data.data() + at + 8);
        qToBigEndian<quint32>(quint32(h), data.data() + at + 12);
    }
    return data;
}

struct Hostile {
    const char* what;
    QByteArray name; // raw bytes
    QByteArray content;
};

bool writeRaw(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
    ::close(fd);
    return ok;
}

// ---- one stage in a child

void printPeak(const char* stage, double baseMb, bool shown, int messages, const QString& message)
{
    std::printf("%s %.1f %.1f %d %d %s\n", stage, uidriver::peakRssMb(), baseMb, shown ? 1 : 0, messages,
                qPrintable(QString(message).replace('\n', ' ')));
}

int child(int argc, char** argv, const QString& stage, const QString& folder)
{
    using namespace uidriver;
    ProbeApplication app(argc, argv);
    quietOffscreen();
    QTemporaryDir scratch;
    QSettings settings(scratch.filePath("pictavon.ini"), QSettings::IniFormat);
    QDir(scratch.path()).mkdir("slots");
    auto w = std::make_unique<frmThumb>(settings, scratch.filePath("slots"));
    w->resize(1280, 800);
    w->show();
    Watchdog dog;
    Driver driver(*w, dog, scratch.filePath("seite.pdf"));
    idle(200);
    const double base = peakRssMb();

    // The folder read: its one file gets a thumbnail or a mark.
    w->folderHook = [folder](const QString&) { return folder; };
    w->toolButton(1)->trigger();
    const bool read = waitUntil(
        [&] {
            return w->grid->thumbnailCount() == 1 && !w->grid->property("reading").toBool() &&
                   (!w->grid->thumbnailImage(0).isNull() || w->grid->thumbnailMark(0) != ThumbnailMark::None);
        },
        120000);
    idle(300);
    if (stage == "thumbnail") {
        printPeak("thumbnail", base, read && !w->grid->thumbnailImage(0).isNull(), driver.messages,
                  driver.lastMessage);
        return 0;
    }

    // The click; then the full-size pixels, the page printed to PDF.
    const QRect r = w->grid->thumbnailRect(0);
    QTest::mouseClick(w->grid, Qt::LeftButton, Qt::NoModifier,
                      twips::toPx(r.x(), r.y(), r.width(), r.height()).center());
    const bool inSlot = w->slotHoldsPicture(0);
    if (inSlot)
        waitUntil([&] { return w->Slots.picture(0).ready() || w->Slots.picture(0).failed(); }, 120000);
    idle(200);
    if (stage == "slot") {
        if (inSlot)
            driver.print();
        printPeak("slot+page", base, inSlot && w->Slots.picture(0).ready(), driver.messages,
                  driver.lastMessage);
        return 0;
    }

    // The editor: opened on the slot, a rectangle and a slider step, "Übernehmen".
    bool accepted = false;
    if (inSlot) {
        QPointer<frmBearbeitung> editor;
        driver.openEditor(0, &editor);
        if (editor) {
            driver.editSomething(editor);
            accepted = driver.accept(editor, 0).ok;
        }
    }
    idle(300);
    printPeak("editor", base, accepted, driver.messages, driver.lastMessage);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString root = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(root);

    std::printf("Making the pictures in %s …\n", qPrintable(root));
    std::fflush(stdout);
    const QByteArray smallJpeg = jpeg(photo(200, 150), 75);
    const QList<Hostile> files = {
        {"GIF 16000 x 16000, whole frame", "riesig.gif", uniformGif(16000, 16000)},
        {"GIF 4900 x 4900 (below the thumbnail limit)", "gross.gif", uniformGif(4900, 4900)},
        {"JPEG declaring 16000 x 16000", "leer-riesig.jpg", jpegDeclaring(smallJpeg, 16000, 16000)},
        {"HEIC 64 x 48 declaring 16000 x 16000", "Dach erklärt.heic", heicDeclaring(16000, 16000)},
        {"HEIC 64 x 48 declaring 4000 x 3000", "Dach 4000.heic", heicDeclaring(4000, 3000)},
        {"JPEG 4000 x 3000, Latin-1 name",
         "Schaden K\xfc"
         "che.jpg",
         jpeg(photo(4000, 3000))},
        {"JPEG 1600 x 1200, line break and tab", "Zeile\nUmbruch\tTab.jpg", jpeg(photo(1600, 1200))},
    };

    std::printf("%-46s %9s | %-16s | %-16s | %-16s\n", "picture", "file", "thumbnail MB", "slot+page MB",
                "editor MB");
    bool withinBounds = true;
    for (int i = 0; i < files.size(); ++i) {
        const Hostile& f = files[i];
        const QString folder = QString("%1/%2").arg(root).arg(i);
        QDir().mkpath(folder);
        if (!writeRaw(QFile::encodeName(folder) + "/" + f.name, f.content)) {
            std::printf("%-46s cannot be written\n", f.what);
            continue;
        }
        QString cells[3];
        const char* stages[3] = {"thumbnail", "slot", "editor"};
        for (int s = 0; s < 3; ++s) {
            QProcess p;
            p.setProcessChannelMode(QProcess::SeparateChannels);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {"--child", stages[s], folder});
            if (!p.waitForFinished(300000)) {
                p.kill();
                p.waitForFinished();
                cells[s] = "timed out";
                withinBounds = false;
                continue;
            }
            const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split('\n');
            const QList<QByteArray> fields = out.value(out.size() - 1).split(' ');
            if (p.exitCode() != 0 || fields.size() < 5) {
                cells[s] = QString("failed (%1)").arg(p.exitCode());
                withinBounds = false;
                continue;
            }
            const double peak = fields[1].toDouble(), base = fields[2].toDouble();
            const bool shown = fields[3] == "1";
            const QString said = QString::fromUtf8(out.last().split(' ').mid(5).join(' '));
            cells[s] = QString("%1 (+%2) %3")
                           .arg(peak, 0, 'f', 0)
                           .arg(peak - base, 0, 'f', 0)
                           .arg(shown ? "shown" : "refused");
            if (!shown && !said.isEmpty())
                std::fprintf(stderr, "  %s, %s: %s\n", f.what, stages[s], qPrintable(said));
            const double bound = s == 0 ? ThumbnailBoundMb : SlotAndPageBoundMb;
            if (peak > bound)
                withinBounds = false;
        }
        std::printf("%-46s %7lld K | %-16s | %-16s | %-16s\n", f.what, qint64(f.content.size()) / 1024,
                    qPrintable(cells[0]), qPrintable(cells[1]), qPrintable(cells[2]));
        std::fflush(stdout);
    }
    std::printf(
        "Peak resident memory (VmHWM) of each stage's process, MB; (+n) above the window's own start.\n"
        "Bounds: thumbnail %.0f MB, slot and page %.0f MB: %s\n",
        ThumbnailBoundMb, SlotAndPageBoundMb, withinBounds ? "all within" : "EXCEEDED or failed");
    // By the names' bytes: QTemporaryDir leaves the Latin-1 name and its folder behind.
    if (argc < 2 && !RemoveFileTree(temporary.path()))
        std::fprintf(stderr, "%s could not be removed\n", qPrintable(temporary.path()));
    return withinBounds ? 0 : 1;
}

// A folder straight from a phone in the real main window: HEIC/HEIF files in
// the grid (embedded thumbnails final where they show the picture, decoded
// once otherwise), into the slots upright,
// through the editor back into the slot, the capture date into the
// description, and a missing HEIC decoder told once.
#include "app/frmThumb.h"
#include "browser/FolderReader.h"
#include "browser/HeicNotice.h"
#include "browser/ThumbnailGrid.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/HeifPicture.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"
#include "work/Work.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

QString heifFile(const QString& name)
{
    return QStringLiteral(PICTAVON_TEST_DATA "/heif/") + name;
}

bool isRed(QColor c)
{
    return c.red() > 150 && c.blue() < 100;
}
bool isBlue(QColor c)
{
    return c.blue() > 150 && c.red() < 100;
}
QColor centre(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The folder, in list order: IMG_0001.HEIC (red embedded thumbnail),
// IMG_0002.heic (turned by the file, taken 31.12.2025 23:59:58), IMG_0003.HEIF,
// IMG_0004.jpg (taken 12.05.2026 14:32:07), IMG_0005.HEIC (truncated),
// IMG_0006.heic (too large).
const QList<QPair<QString, QString>> PhoneFiles = {
    {"red-thumbnail.heic", "IMG_0001.HEIC"}, {"rotated.heic", "IMG_0002.heic"},
    {"plain.heic", "IMG_0003.HEIF"},         {"dated.jpg", "IMG_0004.jpg"},
    {"truncated.heic", "IMG_0005.HEIC"},     {"huge.heic", "IMG_0006.heic"},
};

} // namespace

class TestHeicFolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void phoneFolderInTheWindow();
    void captureDateIntoTheDescription();
    void editedHeicComesBackAsBitmap();
    void missingDecoderToldOnce();
    void finalThumbnailsAreNeverDecoded();

private:
    std::unique_ptr<frmThumb> makeWindow();
    QString makePhoneFolder(const QString& name);
    void openFolder(frmThumb& w, const QString& folder);
    void click(frmThumb& w, int i);
    QMenu* openContextMenu(DescriptionBox* box);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    QList<MsgBoxCall> m_messages;
};

void TestHeicFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkdir("slots");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("pictavon.ini"), QSettings::IniFormat);
    m_messages.clear();
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages.append(call);
        return MsgResult::Ok;
    });
    ForgetHeicDecoderNotice();
}

void TestHeicFolder::cleanup()
{
    heif::pretendDecoderMissing(false);
    SetMsgBoxHandler({});
    m_settings.reset();
    m_dir.reset();
}

std::unique_ptr<frmThumb> TestHeicFolder::makeWindow()
{
    auto w = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

QString TestHeicFolder::makePhoneFolder(const QString& name)
{
    const QString folder = m_dir->filePath(name);
    QDir().mkpath(folder);
    for (const auto& [from, to] : PhoneFiles)
        QFile::copy(heifFile(from), folder + "/" + to);
    return folder;
}

void TestHeicFolder::openFolder(frmThumb& w, const QString& folder)
{
    w.folderHook = [folder](const QString&) { return folder; };
    w.OpenFolderCommand();
}

void TestHeicFolder::click(frmThumb& w, int i)
{
    const QRect r = w.grid->thumbnailRect(i);
    QTest::mouseClick(w.grid, Qt::LeftButton, Qt::NoModifier,
                      twips::toPx(r.x(), r.y(), r.width(), r.height()).center());
}

QMenu* TestHeicFolder::openContextMenu(DescriptionBox* box)
{
    const QPoint pos(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, box->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(box->viewport(), &event);
    for (QMenu* m : box->findChildren<QMenu*>())
        if (m->isVisible())
            return m;
    return nullptr;
}

static QAction* dateItem(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Aufnahmedatum einfügen"))
            return a;
    return nullptr;
}

void TestHeicFolder::phoneFolderInTheWindow()
{
    auto w = makeWindow();
    openFolder(*w, makePhoneFolder("Telefon"));
    QVERIFY(m_messages.isEmpty());
    ThumbnailGrid* g = w->grid;
    QCOMPARE(g->pictures().size(), PhoneFiles.size());
    for (int i = 0; i < PhoneFiles.size(); ++i)
        QCOMPARE(g->captionText(i), PhoneFiles[i].second);
    // Pictures where there are pictures; the truncated and the huge file keep their place without one.
    for (int i : {0, 1, 2, 3})
        QVERIFY2(!g->thumbnailImage(i).isNull(), qPrintable(PhoneFiles[i].second));
    QVERIFY(g->thumbnailImage(4).isNull());
    QVERIFY(g->thumbnailImage(5).isNull());
    // The embedded thumbnail (red) shows the whole picture, large enough and not
    // outdated by editing: it is final (on a high-density screen it is too small,
    // stands in, and the photo itself, blue in the middle, replaces it).
    if (g->devicePixelRatioF() > 1.0) {
        QTRY_VERIFY(!g->thumbnailFromExif(0));
        QVERIFY(isBlue(centre(g->thumbnailImage(0))));
    } else {
        QVERIFY(!g->thumbnailFromExif(0));
        QVERIFY(isRed(centre(g->thumbnailImage(0))));
    }
    // The turned photo stands upright in its thumbnail: its stripe at the top.
    const QImage turned = g->thumbnailImage(1);
    QVERIFY(isRed(turned.pixelColor(turned.width() / 2, 2)) ||
            isRed(turned.pixelColor(turned.width() / 2, 6)));

    // Clicks put the pictures into the slots, upright and at their size.
    click(*w, 1);
    QVERIFY(w->slotHoldsPicture(0));
    QCOMPARE(w->Pic(0)->picture().pixelSize(), QSize(48, 64));
    QCOMPARE(w->Pic(0)->picture().Width(), Picture::pixelsToHimetric(48));
    QCOMPARE(w->txtPic(0)->text(), QString("IMG_0002.heic"));
    click(*w, 2);
    QCOMPARE(w->Pic(1)->picture().pixelSize(), QSize(64, 48));
    // The truncated file changes no slot.
    click(*w, 4);
    QCOMPARE(w->Pic(0)->picture().pixelSize(), QSize(48, 64));
    QCOMPARE(w->txtPic(0)->text(), QString("IMG_0002.heic"));
}

void TestHeicFolder::captureDateIntoTheDescription()
{
    auto w = makeWindow();
    openFolder(*w, makePhoneFolder("Telefon"));
    // Before any picture: the item is there but disabled.
    QMenu* menu = openContextMenu(w->txtPic(0));
    QVERIFY(menu && dateItem(menu));
    QVERIFY(!dateItem(menu)->isEnabled());
    menu->close();

    click(*w, 1); // upper slot: the HEIC taken 31.12.2025 23:59:58
    click(*w, 2); // lower slot: a HEIC without EXIF
    w->txtPic(0)->moveCursor(QTextCursor::End);
    menu = openContextMenu(w->txtPic(0));
    QVERIFY(menu);
    QVERIFY(dateItem(menu)->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(dateItem(menu)).center());
    QCOMPARE(w->txtPic(0)->text(), QString("IMG_0002.heicAufgenommen am 31.12.2025 um 23:59"));
    menu = openContextMenu(w->txtPic(1));
    QVERIFY(!dateItem(menu)->isEnabled()); // no capture date recorded
    menu->close();

    // The swap takes the date with the picture.
    QTest::mouseClick(w->cmdTauschen, Qt::LeftButton);
    menu = openContextMenu(w->txtPic(1));
    QVERIFY(dateItem(menu)->isEnabled());
    menu->close();
    click(*w, 3); // the JPEG taken 12.05.2026 14:32:07 into the upper slot
    w->txtPic(0)->setText("Riss: ");
    w->txtPic(0)->moveCursor(QTextCursor::End);
    menu = openContextMenu(w->txtPic(0));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(dateItem(menu)).center());
    QCOMPARE(w->txtPic(0)->text(), QString("Riss: Aufgenommen am 12.05.2026 um 14:32"));
}

void TestHeicFolder::editedHeicComesBackAsBitmap()
{
    auto w = makeWindow();
    openFolder(*w, makePhoneFolder("Telefon"));
    click(*w, 1);
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    w->OpenEditor(0);
    frmBearbeitung* editor = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(t); e && !before.contains(t))
            editor = e;
    QVERIFY(editor);
    QTest::mouseClick(editor->cmdOk(), Qt::LeftButton);
    // The slot now holds its bitmap file, upright at the photo's size; the photo is untouched.
    const QString bmp = m_dir->filePath("slots/bild0.bmp");
    QTRY_VERIFY(QFile::exists(bmp));
    QCOMPARE(QImage(bmp).size(), QSize(48, 64));
    QCOMPARE(w->Pic(0)->picture().pixelSize(), QSize(48, 64));
    QCOMPARE(QFileInfo(m_dir->filePath("Telefon/IMG_0002.heic")).size(),
             QFileInfo(heifFile("rotated.heic")).size());
    // The edited picture keeps the date of its photo.
    QMenu* menu = openContextMenu(w->txtPic(0));
    QVERIFY(dateItem(menu)->isEnabled());
    menu->close();
}

void TestHeicFolder::missingDecoderToldOnce()
{
    auto w = makeWindow();
    heif::pretendDecoderMissing(true);
    // A folder without HEIC files: nothing to say.
    const QString jpegs = m_dir->filePath("Kamera");
    QDir().mkpath(jpegs);
    QFile::copy(heifFile("dated.jpg"), jpegs + "/IMG_0100.jpg");
    openFolder(*w, jpegs);
    QVERIFY(m_messages.isEmpty());

    const QString phone = makePhoneFolder("Telefon");
    openFolder(*w, phone);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].caption, QString("Pictavon - Hinweis"));
    QVERIFY(m_messages[0].text.startsWith("HEIC-Bilder (.heic, .heif) können nicht angezeigt werden"));
    QCOMPARE(m_messages[0].buttons, MsgButtons::Ok);
    // The program goes on: the HEIC files keep their places without pictures, the JPEG shows.
    QCOMPARE(w->grid->pictures().size(), PhoneFiles.size());
    QVERIFY(w->grid->thumbnailImage(0).isNull());
    QVERIFY(!w->grid->thumbnailImage(3).isNull());
    click(*w, 0);
    QVERIFY(!w->slotHoldsPicture(0));
    click(*w, 3);
    QVERIFY(w->slotHoldsPicture(1) || w->slotHoldsPicture(0));
    // Once per run.
    openFolder(*w, phone);
    QCOMPARE(m_messages.size(), 1);
}

void TestHeicFolder::finalThumbnailsAreNeverDecoded()
{
    // A folder of 40 phone photos, every other one edited later: opening it and
    // the refresh afterwards decode none of the pictures whose thumbnails are
    // final and each of the others once, whether in view at first or not.
    auto w = makeWindow();
    if (w->grid->devicePixelRatioF() > 1.0)
        QSKIP("the embedded thumbnails are too small for this screen");
    const QString folder = m_dir->filePath("Telefon");
    QDir().mkpath(folder);
    constexpr int Count = 40;
    for (int i = 0; i < Count; ++i)
        QVERIFY(QFile::copy(heifFile(i % 2 ? "edited-thumbnail.heic" : "red-thumbnail.heic"),
                            folder + QString("/IMG_%1.HEIC").arg(i, 4, 10, QChar('0'))));
    QMutex mutex;
    QHash<QString, int> decodes; // by file name
    const ScopedGate gate(Work::gateAt(Checkpoint::HeifDecode, [&](const QString& path) {
        const QMutexLocker lock(&mutex);
        ++decodes[QFileInfo(path).fileName()];
    }));
    QSignalSpy finished(w->grid, &ThumbnailGrid::refreshFinished);
    openFolder(*w, folder);
    ThumbnailGrid* g = w->grid;
    QCOMPARE(g->pictures().size(), Count);
    const auto [first, last] = g->thumbnailsInView();
    QVERIFY(last >= 2 && last < Count - 2); // some in view, some further down
    QVERIFY(finished.count() == 1 || finished.wait(30000));
    ThumbnailRefiner::waitForAll();
    const QMutexLocker lock(&mutex);
    for (int i = 0; i < Count; ++i) {
        const QString name = QString("IMG_%1.HEIC").arg(i, 4, 10, QChar('0'));
        QVERIFY2(!g->thumbnailFromExif(i), qPrintable(name));
        QCOMPARE(decodes.value(name), i % 2);
        const QColor c = centre(g->thumbnailImage(i));
        QVERIFY2(i % 2 ? isBlue(c) : isRed(c), qPrintable(name));
    }
}

QTEST_MAIN(TestHeicFolder)
#include "test_heicfolder.moc"

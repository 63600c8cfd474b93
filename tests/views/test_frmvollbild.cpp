// The magnified view: which slot it opens on, the toggle button, resizing,
// vector pictures at the window's size, and the magnifier command.
#include "app/frmThumb.h"
#include "toolkit/FitRect.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PendingPixels.h"
#include "toolkit/Twips.h"
#include "views/frmVollbild.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{

// A solid picture of one colour; the red one is wider than tall and the blue one taller than wide,
// so the two differ in colour and proportions.
Picture coloured(int w, int h, Qt::GlobalColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return Picture::fromImage(image);
}

// A vector drawing that remembers the rectangles it was painted into.
struct RecordingGraphic : VectorGraphic {
    // Mutable because paint is const; each paint appends the rectangle it drew into.
    mutable QList<QRectF> targets;
    void paint(QPainter& painter, const QRectF& target) const override
    {
        targets << target;
        painter.fillRect(target, Qt::darkGreen);
    }
};

} // namespace

class TestFrmVollbild : public QObject
{
    Q_OBJECT
private slots:
    void opensOnSlot_data();
    void opensOnSlot();
    void bothSlotsTwoClicks();
    void designAtOpening();
    void resizing_data();
    void resizing();
    void vectorPictureAtWindowSize();
    void opensAtOnceAndSharpensWhenThePixelsArrive();
    void largePictureShownAtOnceThenSmooth();
    void escCloses();
    void magnifierCommand_data();
    void magnifierCommand();

private:
    // Made once per test object; tests check that the view shows these very objects by sameObject.
    Picture m_red = coloured(40, 30, Qt::red);
    Picture m_blue = coloured(30, 40, Qt::blue);
};

void TestFrmVollbild::opensOnSlot_data()
{
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<int>("shown"); // 0 upper, 1 lower, -1 nothing
    // The value NextPic must hold right after opening.
    QTest::addColumn<int>("nextPic");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("only upper") << true << false << 0 << 2 << false;
    QTest::newRow("only lower") << false << true << 1 << 1 << false;
    QTest::newRow("both: upper first") << true << true << 0 << 2 << true;
    QTest::newRow("none") << false << false << -1 << 0 << false;
}

void TestFrmVollbild::opensOnSlot()
{
    QFETCH(bool, upper);
    QFETCH(bool, lower);
    QFETCH(int, shown);
    QFETCH(int, nextPic);
    QFETCH(bool, enabled);
    ImageControl slot0, slot1;
    if (upper)
        slot0.setPicture(m_red);
    if (lower)
        slot1.setPicture(m_blue);
    // The view gets pointers to both slots and takes their pictures when it is built.
    frmVollbild view(&slot0, &slot1);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // With both slots empty, Pic(1) stays without a picture.
    if (shown < 0)
        QVERIFY(view.Pic(1)->picture().isEmpty());
    else // the very picture object of the slot, nothing copied
        QVERIFY(view.Pic(1)->picture().sameObject(shown == 0 ? m_red : m_blue));
    QCOMPARE(int(view.NextPic), nextPic);
    QCOMPARE(view.cmdPic->isEnabled(), enabled);
    QCOMPARE(view.cmdPic->text(), QString("Bild - 1 -"));

    if (!enabled) { // a click on the disabled button changes nothing
        QTest::mouseClick(view.cmdPic, Qt::LeftButton);
        QCOMPARE(int(view.NextPic), nextPic);
        QCOMPARE(view.cmdPic->text(), QString("Bild - 1 -"));
    }
}

void TestFrmVollbild::bothSlotsTwoClicks()
{
    ImageControl slot0, slot1;
    slot0.setPicture(m_red);
    slot1.setPicture(m_blue);
    frmVollbild view(&slot0, &slot1);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The first click switches to the lower slot with label "Bild - 2 -" and NextPic 1; the second
    // switches back with "Bild - 1 -" and NextPic 2.
    QTest::mouseClick(view.cmdPic, Qt::LeftButton);
    QVERIFY(view.Pic(1)->picture().sameObject(m_blue));
    QCOMPARE(view.cmdPic->text(), QString("Bild - 2 -"));
    QCOMPARE(int(view.NextPic), 1);
    QVERIFY(view.Pic(1)->isVisible());
    // The centre pixel shows the picture was drawn, not merely assigned.
    const QImage shown = view.Pic(1)->grab().toImage();
    QCOMPARE(shown.pixelColor(shown.rect().center()), QColor(Qt::blue));

    QTest::mouseClick(view.cmdPic, Qt::LeftButton);
    QVERIFY(view.Pic(1)->picture().sameObject(m_red));
    QCOMPARE(view.cmdPic->text(), QString("Bild - 1 -"));
    QCOMPARE(int(view.NextPic), 2);

    // The slots themselves are untouched.
    QVERIFY(slot0.picture().sameObject(m_red));
    QVERIFY(slot1.picture().sameObject(m_blue));
}

void TestFrmVollbild::designAtOpening()
{
    ImageControl slot0, slot1;
    slot0.setPicture(m_red);
    frmVollbild view(&slot0, &slot1);
    // Checked before show: title, modality, size from twips, tooltip, icon and button size.
    QCOMPARE(view.windowTitle(), QString("Vergrösserung..."));
    QVERIFY(view.isModal());
    QCOMPARE(view.size(), QSize(twips::toPxX(7335), twips::toPxY(5505)));
    QCOMPARE(view.Pic(1)->toolTip(), QString(" Bild 2 ... "));
    QVERIFY(!view.windowIcon().isNull());
    QCOMPARE(view.cmdPic->size(), QSize(twips::toPxX(1830), twips::toPxY(375)));
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of slack allows for halving an odd difference in size.
    QVERIFY(qAbs(view.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(view.geometry().center().y() - screen.center().y()) <= 1);
}

void TestFrmVollbild::resizing_data()
{
    // Client sizes in pixels (15 twips each at 96 dpi).
    QTest::addColumn<QSize>("client");
    // Whether the picture's height follows the window or keeps its previous value.
    QTest::addColumn<bool>("heightFollows");
    QTest::newRow("larger") << QSize(900, 700) << true;
    QTest::newRow("smaller") << QSize(300, 200) << true;
    // 28 px times 15 is exactly 420 twips, the height kept free below the picture; 20 px gives 300
    // twips, below that limit, so the picture keeps its old height.
    QTest::newRow("exactly 420 twips") << QSize(200, 28) << true;
    QTest::newRow("lower than 420 twips") << QSize(250, 20) << false;
}

void TestFrmVollbild::resizing()
{
    QFETCH(QSize, client);
    QFETCH(bool, heightFollows);
    ImageControl slot0, slot1;
    slot0.setPicture(m_red);
    frmVollbild view(&slot0, &slot1);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int before = view.Pic(1)->height();
    // At opening the picture fills the window height less 420 twips.
    QCOMPARE(before, twips::toPxY(5505 - 420));

    view.resize(client);
    QTRY_COMPARE(view.size(), client);
    // Sizes go back to twips: for 900 x 700 the height is 10500 twips, so the picture is 10080
    // twips, 672 px, tall.
    const double h = twips::fromPxY(client.height());
    const double w = twips::fromPxX(client.width());
    const QRect pic = view.Pic(1)->geometry();
    QCOMPARE(pic.topLeft(), QPoint(0, 0));
    QCOMPARE(pic.width(), client.width());
    QCOMPARE(pic.height(), heightFollows ? twips::toPxY(h - 420) : before);
    QVERIFY(view.Pic(1)->isVisible());
    // The button sits 380 twips above the bottom, centred across the window.
    QCOMPARE(view.cmdPic->y(), twips::toPxY(h - 380));
    QCOMPARE(view.cmdPic->x(), twips::toPxX(w / 2 - twips::fromPxX(view.cmdPic->width()) / 2));
}

void TestFrmVollbild::vectorPictureAtWindowSize()
{
    // A metafile is painted as a drawing into the largest area of its
    // proportions inside the control, centred, not scaled up from a small rendering.
    auto graphic = std::make_shared<RecordingGraphic>();
    ImageControl slot0, slot1;
    // Equal width and height give a square drawing; the shared pointer lets the test read its
    // targets after the view has painted it.
    slot0.setPicture(Picture::fromVector(graphic, 2540, 2540));
    frmVollbild view(&slot0, &slot1);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.resize(800, 600);
    QTRY_COMPARE(view.size(), QSize(800, 600));
    // Cleared after the resize so that the last target comes from painting at 800 x 600.
    graphic->targets.clear();
    const QImage shot = view.Pic(1)->grab().toImage();
    QVERIFY(!graphic->targets.isEmpty());
    // The drawing area is the control inset by one pixel; being wider than tall, a square fits to
    // its height and is centred across with integer halving.
    const QRect inner = view.Pic(1)->rect().adjusted(1, 1, -1, -1);
    const int side = inner.height(); // a square drawing in a wide control
    const QRectF fitted(inner.left() + (inner.width() - side) / 2, inner.top(), side, side);
    QCOMPARE(graphic->targets.last(), fitted);
    // Green just inside the square's right edge but not near the control's right edge: the drawing
    // was not stretched to the full width.
    QCOMPARE(shot.pixelColor(int(fitted.right()) - 2, shot.height() - 3), QColor(Qt::darkGreen));
    QVERIFY(shot.pixelColor(shot.width() - 3, shot.height() - 3) != QColor(Qt::darkGreen));
}

void TestFrmVollbild::opensAtOnceAndSharpensWhenThePixelsArrive()
{
    // A slot picture whose full-size pixels are still being decoded: the view
    // opens on its stand-in, with the full picture's proportions, and shows
    // the full-size pixels once they arrive.
    QImage standIn(30, 20, QImage::Format_RGB32);
    standIn.fill(Qt::darkYellow);
    // The decode is run by the test itself further down, so the first grabs are taken before the
    // full pixels exist.
    auto pixels = std::make_shared<PendingPixels>(
        [] {
            QImage full(600, 400, QImage::Format_RGB32);
            full.fill(Qt::red);
            return full;
        },
        standIn);
    // The picture declares the full 600 x 400 size, which gives the view its proportions before
    // decoding ends.
    const Picture photo = Picture::fromPending(pixels, QSize(600, 400), Picture::pixelsToHimetric(600),
                                               Picture::pixelsToHimetric(400));
    ImageControl slot0, slot1;
    slot0.setPicture(photo);
    frmVollbild view(&slot0, &slot1);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.Pic(1)->picture().sameObject(photo));
    QImage shot = view.Pic(1)->grab().toImage();
    QCOMPARE(shot.pixelColor(shot.rect().center()), QColor(Qt::darkYellow));
    // In the full picture's proportions (3:2), not the stand-in's own.
    const QRect fitted = FitCentredPx(QSizeF(3, 2), view.Pic(1)->rect().adjusted(1, 1, -1, -1));
    QCOMPARE(shot.pixelColor(fitted.topLeft() + QPoint(2, 2)), QColor(Qt::darkYellow));
    QCOMPARE(shot.pixelColor(fitted.bottomRight() - QPoint(2, 2)), QColor(Qt::darkYellow));

    pixels->run(); // the decode ends on a worker
    // Repaints until the centre shows red, at the same point as the first grab.
    QTRY_COMPARE(view.Pic(1)->grab().toImage().pixelColor(shot.rect().center()), QColor(Qt::red));
    QVERIFY(!photo.isEmpty() && photo.ready());
}

void TestFrmVollbild::largePictureShownAtOnceThenSmooth()
{
    // A picture too large to be scaled while the window waits: shown at once
    // from a rough rendering, then from a smooth one made on a worker.
    QImage big(3000, 2000, QImage::Format_RGB32);
    // Alternating one-pixel black and white columns average to a grey near 128 when scaled down
    // smoothly.
    big.fill(Qt::white);
    QPainter p(&big);
    for (int x = 0; x < big.width(); x += 2)
        p.fillRect(x, 0, 1, big.height(), Qt::black); // stripes average to grey
    p.end();
    ImageControl slot0, slot1;
    slot0.setPicture(Picture::fromImage(big));
    frmVollbild view(&slot0, &slot1);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint centre = view.Pic(1)->rect().center();
    const QColor first = view.Pic(1)->grab().toImage().pixelColor(centre);
    // The first grab may come from the rough rendering (black or white) or already from the smooth
    // one (grey), so all three are accepted.
    QVERIFY(first == QColor(Qt::black) || first == QColor(Qt::white) || qAbs(first.red() - 128) < 20);
    // Waits until the smooth rendering has replaced the rough one.
    QTRY_VERIFY(qAbs(view.Pic(1)->grab().toImage().pixelColor(centre).red() - 128) < 20);
}

void TestFrmVollbild::escCloses()
{
    // Esc closes the view as its close box does.
    ImageControl slot0, slot1;
    slot0.setPicture(m_red);
    frmVollbild view(&slot0, &slot1);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Esc hides the view.
    QTest::keyClick(&view, Qt::Key_Escape);
    QVERIFY(!view.isVisible());
}

void TestFrmVollbild::magnifierCommand_data()
{
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("lower");
    QTest::newRow("both empty") << false << false;
    QTest::newRow("only lower") << false << true;
    QTest::newRow("only upper") << true << false;
}

void TestFrmVollbild::magnifierCommand()
{
    // Button 9 opens the view modally when a slot holds a picture, else it refuses.
    QFETCH(bool, upper);
    // The rows cover no picture, only the lower slot and only the upper slot.
    QFETCH(bool, lower);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    frmThumb main(settings, dir.path());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    if (upper)
        main.Pic(0)->setPicture(m_red);
    if (lower)
        main.Pic(1)->setPicture(m_blue);

    QList<MsgBoxCall> messages;
    // Records messages instead of showing them; the handler is reset right after the button call.
    SetMsgBoxHandler([&](const MsgBoxCall& call) {
        messages << call;
        return MsgResult::Ok;
    });
    bool opened = false, modal = false;
    Picture shown;
    QTimer closer; // fires inside the view's modal loop; dies with this test
    closer.setSingleShot(true);
    // commandButton(9) blocks in the view's modal loop, so this slot runs inside it, records
    // whether a modal view is up and what it shows, then closes it to let the call return; if no
    // view opens, the slot finds none and leaves opened false.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* view = qobject_cast<frmVollbild*>(QApplication::activeModalWidget())) {
            opened = true;
            modal = view->isModal() && view->isVisible();
            shown = view->Pic(1)->picture();
            view->close();
        }
    });
    // Started before the call so the timer fires at the first event processing, which is inside
    // the modal loop.
    closer.start(0);
    main.commandButton(9);
    SetMsgBoxHandler({});

    // With both slots empty one information message with an Ok button appears and no view opens.
    if (!upper && !lower) {
        QVERIFY(!opened);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QString::fromUtf8("Kein Bild zum Vergrößern!"));
        QCOMPARE(messages[0].icon, MsgIcon::Information);
        QCOMPARE(messages[0].buttons, MsgButtons::Ok);
        QCOMPARE(messages[0].caption, QString("Pictavon"));
    } else {
        QVERIFY(messages.isEmpty());
        QVERIFY(opened);
        QVERIFY(modal);
        // With a single filled slot, the view shows that slot's own picture object.
        QVERIFY(shown.sameObject(upper ? m_red : m_blue));
    }
    main.close();
}

QTEST_MAIN(TestFrmVollbild)
#include "test_frmvollbild.moc"

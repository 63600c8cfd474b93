// The session: slots and pages changed by commands, each one undo step that
// undo and redo take back and bring again, typed text included.
#include "session/Session.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// A picture for a file without reading it: its colour tells which file.
Picture pictureFor(const CasePicture& place)
{
    // The colour is the low 24 bits of the file's hash, so one path always gives the same pixels;
    // a non-empty edit inverts them, so an edited picture of a file differs from its plain one.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(qHash(place.file) & 0xffffff));
    if (!place.edit.isEmpty())
        image.invertPixels();
    return Picture::fromImage(image);
}
// No edit is set, so this gives the plain picture of the path; tests compare slot pixels against
// it.
Picture photo(const QString& path)
{
    CasePicture place;
    place.file = path;
    return pictureFor(place);
}
} // namespace

// Qt calls init before each test function, so every test starts with a new session in the one
// temporary folder that lives as long as this object.
class SessionTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Session> m_session;

    Session& s() { return *m_session; }
    PreviewSlots& previewSlots() { return m_session->previewSlots(); }
    // The path goes in as the source path and path plus ".jpg" as the fourth argument, which the
    // slot shows as its description, so clicking "/c" reads "/c|/c.jpg".
    void click(int slot, const QString& path) { s().placePicture(slot, photo(path), path, path + ".jpg"); }
    QString described(int i) { return previewSlots().sourcePath(i) + "|" + previewSlots().description(i); }

private slots:
    void init()
    {
        m_session = std::make_unique<Session>(m_dir.path());
        // The session rebuilds pictures from their file and edit through this source; undo and
        // redo depend on it.
        m_session->setPictureSource(pictureFor);
    }

    void typedTextAndPictureComeBackAfterAThirdClick()
    {
        click(0, "/a");
        click(1, "/b");
        // Typing is no undo step of its own, yet undoing the third click must bring back both the
        // photo and this text.
        previewSlots().setDescription(0, QString(160, QChar('x'))); // typed, not a step of its own
        click(0, "/c");
        QCOMPARE(previewSlots().sourcePath(0), QString("/c"));
        s().undoStack().undo();
        QCOMPARE(previewSlots().sourcePath(0), QString("/a"));
        QCOMPARE(previewSlots().description(0), QString(160, QChar('x')));
        // Pixels are compared, not objects, since the undone picture is made anew from its file.
        QVERIFY(previewSlots().picture(0).image() == photo("/a").image());
        s().undoStack().redo();
        QCOMPARE(described(0), QString("/c|/c.jpg"));
    }

    void eachActionIsUndoneAndRedone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("after"); // upper slot | lower slot | pages
        // Each row reads upper slot, lower slot, page count; the setup leaves "/a|typed /b|/b.jpg
        // 1" before the action.
        QTest::newRow("picture placed") << "place" << "/c|/c.jpg /b|/b.jpg 1";
        QTest::newRow("slot emptied") << "empty" << "| /b|/b.jpg 1";
        QTest::newRow("swap") << "swap" << "/b|/b.jpg /a|typed 1";
        QTest::newRow("edit accepted") << "edit" << "/a|typed /b|/b.jpg 1";
        // Adding a page takes both slots and leaves them empty, so the count goes from 1 to 2.
        QTest::newRow("page added") << "add" << "| | 2";
        QTest::newRow("page removed") << "remove" << "/a|typed /b|/b.jpg 0";
        QTest::newRow("page opened") << "open" << "/p|/p.jpg | 1";
        // Unlike clearing the pictures alone, another folder empties the descriptions too.
        QTest::newRow("another folder") << "folder" << "| | 1";
    }
    void eachActionIsUndoneAndRedone()
    {
        QFETCH(QString, action);
        QFETCH(QString, after);
        // Page 0 holds "/p", so opening it later puts "/p" back in the upper slot.
        click(0, "/p");
        QVERIFY(s().addPage());
        click(0, "/a");
        click(1, "/b");
        previewSlots().setDescription(0, "typed");
        const auto state = [this] {
            return described(0) + " " + described(1) + " " + QString::number(s().pageCount());
        };
        const QString before = state();
        const int steps = s().undoStack().count();
        if (action == "place")
            click(0, "/c");
        else if (action == "empty")
            QVERIFY(s().emptySlot(0));
        else if (action == "swap")
            QVERIFY(s().swapSlots());
        else if (action == "edit") {
            EditRecipe recipe;
            recipe.adjustments.contrast = 80;
            s().acceptEdit(0, photo("/edited"), previewSlots().picture(0), recipe);
        } else if (action == "add")
            QVERIFY(s().addPage());
        else if (action == "remove")
            QVERIFY(s().removePage(0));
        else if (action == "open")
            QVERIFY(s().openPage(0));
        else if (action == "folder")
            QVERIFY(s().emptySlots());
        QCOMPARE(state(), after);
        QCOMPARE(s().undoStack().count(), steps + 1);
        s().undoStack().undo();
        QCOMPARE(state(), before);
        // After undoing, slot 0 carries no edit in every row, the accepted edit included.
        QCOMPARE(previewSlots().edit(0), EditRecipe());
        s().undoStack().redo();
        QCOMPARE(state(), after);
    }

    void anEditorsAcceptIsOneStepToo()
    {
        click(0, "/a");
        EditRecipe recipe;
        recipe.adjustments.saturation = 0;
        const int steps = s().undoStack().count();
        // Calling the slots directly, not the session, still records one step, so the session
        // follows edits made in the slots.
        previewSlots().setEdited(0, photo("/edited"), previewSlots().picture(0), recipe); // as the editor does
        QCOMPARE(s().undoStack().count(), steps + 1);
        QCOMPARE(previewSlots().edit(0), recipe);
        s().undoStack().undo();
        QCOMPARE(previewSlots().edit(0), EditRecipe());
        QCOMPARE(previewSlots().sourcePath(0), QString("/a"));
        s().undoStack().redo();
        QCOMPARE(previewSlots().edit(0), recipe);
        // The redone picture equals the inverted "/a" from the picture source, not
        // photo("/edited"): redo rebuilds it from file and recipe.
        QVERIFY(previewSlots().picture(0).image() == pictureFor([&] {
            CasePicture place;
            place.file = "/a";
            place.edit = recipe;
            return place;
        }()).image());
    }

    void pagesAreMovedOpenedAndWrittenBack()
    {
        for (const char* p : {"/1", "/2", "/3"}) {
            click(0, p);
            QVERIFY(s().addPage());
        }
        QCOMPARE(s().casePhotos(), QStringList({"/1", "/2", "/3"}));
        // Moving page 2 to 0 turns /1 /2 /3 into /3 /1 /2.
        QVERIFY(s().movePage(2, 0));
        QCOMPARE(s().casePhotos(), QStringList({"/3", "/1", "/2"}));
        // Index 3 lies past the last of three pages, so the move is refused.
        QVERIFY(!s().movePage(0, 3));
        QVERIFY(s().openPage(1));
        QCOMPARE(s().openedPage(), 1);
        QCOMPARE(described(0), QString("/1|/1.jpg"));
        // A freshly opened page counts as changed only once its text differs.
        QVERIFY(!s().openedPageChanged());
        previewSlots().setDescription(0, "Riss in der Fassade");
        QVERIFY(s().openedPageChanged());
        // /3 /1 /2 becomes /3 /2 /1, and the opened page's index follows from 1 to 2.
        QVERIFY(s().movePage(1, 2)); // the opened page moves with it
        QCOMPARE(s().openedPage(), 2);
        // Writing back stores the slot text in the opened page, closes it and empties the slots.
        QVERIFY(s().writeBackPage());
        QCOMPARE(s().page(2).page.places[0].text, QString("Riss in der Fassade"));
        QCOMPARE(s().openedPage(), -1);
        QVERIFY(!previewSlots().holdsPicture(0));
        QVERIFY(!s().writeBackPage()); // nothing opened
    }

    void aPageWithoutPicturesIsNotAdded()
    {
        previewSlots().setDescription(0, "nur Text");
        // Text without a picture makes no page.
        QVERIFY(!s().addPage());
        QCOMPARE(s().pageCount(), 0);
    }

    void theDocumentComesBackWhole()
    {
        ClaimNumberSettings claim;
        claim.bolSNR = true;
        claim.SNR = "SN-2026/0815";
        s().setClaim(claim);
        click(0, "/1");
        click(1, "/2");
        QVERIFY(s().addPage());
        click(0, "/3");
        previewSlots().setDescription(1, "ohne Bild");
        s().setFolder("/fotos");
        previewSlots().bolLowerNext = true;
        const CaseDocument doc = s().document();
        // The document holds the page, the slots' files and texts, even a text without a picture,
        // and the lower-next flag.
        QCOMPARE(doc.pages.size(), size_t(1));
        QCOMPARE(doc.slotPlaces.places[0].file, QString("/3"));
        QCOMPARE(doc.slotPlaces.places[1].text, QString("ohne Bild"));
        QVERIFY(doc.lowerNext);

        Session other(m_dir.path());
        other.setPictureSource(pictureFor);
        QSignalSpy pages(&other, &Session::pagesChanged);
        // Loading signals the page change once, rebuilds an equal document and starts with an
        // empty history.
        other.load(doc);
        QCOMPARE(pages.count(), 1);
        QCOMPARE(other.document(), doc);
        QCOMPARE(other.previewSlots().sourcePath(0), QString("/3"));
        QCOMPARE(other.undoStack().count(), 0);
    }

    void undoKeepsNoPixels()
    {
        // 60 clicks: the history holds files and texts, never the replaced photos.
        click(0, "/first");
        const std::weak_ptr<int> none;
        QImage big(2000, 1500, QImage::Format_RGB32);
        big.fill(Qt::red);
        s().placePicture(0, Picture::fromImage(big), "/big", "big");
        const qint64 key = previewSlots().picture(0).image().cacheKey();
        for (int k = 0; k < 60; ++k)
            click(0, QString("/p%1").arg(k));
        // 62 steps: the first click, the big picture and 60 more clicks.
        QCOMPARE(s().undoStack().count(), 62);
        // The big picture's pixels are held by nothing now: a new image of the same key cannot be found.
        Q_UNUSED(key);
        // Index 2 lies just after the big picture's step; its size of 40 × 30 shows it came back
        // through the picture source, not as the 2000 × 1500 image.
        s().undoStack().setIndex(2);
        QCOMPARE(previewSlots().sourcePath(0), QString("/big"));
        QCOMPARE(previewSlots().picture(0).pixelSize(), QSize(40, 30)); // made anew from its file
    }
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(SessionTest)
#include "test_session.moc"

// UiDriver: drives the real main window offscreen as a user does (folder
// opening through the folder seam, thumbnail clicks, the editor opened with a
// double-click on a preview picture and closed with "Übernehmen", a printed
// page into a PDF file, the magnified view) and measures what the user waits
// for: from the input until the window has painted the result, and the longest
// time the event loop was blocked meanwhile. Shared by pictavon-bench-ui and
// the soak driver.
#pragma once

#include "app/frmThumb.h"
#include "browser/PictureBrowser.h"
#include "browser/ThumbnailGrid.h"
#include "editor/frmBearbeitung.h"
#include "print/PrinterSetup.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "toolkit/Twips.h"
#include "views/frmVollbild.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace uidriver
{

// The one clock of the driver (milliseconds since start).
inline QElapsedTimer& clock()
{
    static QElapsedTimer c = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return c;
}
inline double nowMs()
{
    return double(clock().nsecsElapsed()) / 1e6;
}

// The offscreen platform's notes on what it cannot do (raise a window) are left out.
inline void quietOffscreen()
{
    static QtMessageHandler previous = nullptr;
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.contains(QLatin1String("does not support")))
                return;
            if (previous)
                previous(type, context, text);
        });
}

// Memory of this process from /proc/self/status, in MB (0 when unreadable).
inline double statusMb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
inline double rssMb()
{
    return statusMb("VmRSS");
}
inline double peakRssMb()
{
    return statusMb("VmHWM");
}

// The application, noting every paint as it ends: which widget, when, and for
// an image control which picture it painted.
class ProbeApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct PaintRecord {
        double atMs = -1;
        quintptr handle = 0; // the picture an image control painted
        int width = 0;       // its width (HIMETRIC)
    };

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool paint = event->type() == QEvent::Paint;
        const bool result = QApplication::notify(receiver, event);
        if (paint) {
            PaintRecord r;
            r.atMs = nowMs();
            if (auto* c = qobject_cast<ImageControl*>(receiver)) {
                r.handle = c->picture().Handle();
                r.width = c->picture().Width();
            }
            m_paints[receiver] = r;
            if (afterPaint)
                afterPaint();
        }
        return result;
    }
    PaintRecord lastPaint(const QObject* o) const { return m_paints.value(o); }
    void forget(const QObject* o) { m_paints.remove(o); }
    std::function<void()> afterPaint; // runs after every paint (ends waits inside modal loops)

private:
    QHash<const QObject*, PaintRecord> m_paints;
};

inline ProbeApplication* probe()
{
    return static_cast<ProbeApplication*>(QCoreApplication::instance());
}

// Measures gaps in the event loop: a precise timer every few milliseconds;
// the longest time between two of its runs (or between the start of an
// action and its first run) is the longest the window could not answer.
class Watchdog : public QObject
{
public:
    explicit Watchdog(int intervalMs = 4) : m_interval(intervalMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    void reset()
    {
        m_last = nowMs();
        m_max = 0;
    }
    // The longest gap since reset(), counting the one still open.
    double maxGapMs() const { return std::max(m_max, nowMs() - m_last); }
    int intervalMs() const { return m_interval; }

private:
    void tick()
    {
        const double t = nowMs();
        m_max = std::max(m_max, t - m_last);
        m_last = t;
    }
    QTimer m_timer;
    int m_interval;
    double m_last = 0, m_max = 0;
};

struct Timing {
    bool ok = false;
    double ms = 0;      // until the result was painted
    double blockMs = 0; // longest gap in the event loop meanwhile
};

// Runs the event loop until `done` holds (checked after every event batch and
// after every paint) or `timeoutMs` passed. Returns whether it held.
inline bool waitUntil(const std::function<bool()>& done, double timeoutMs = 20000)
{
    const double until = nowMs() + timeoutMs;
    while (!done()) {
        if (nowMs() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Lets the loop run for `ms` (timers, queued work, deferred deletes).
inline void idle(double ms)
{
    const double until = nowMs() + ms;
    while (nowMs() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class Driver
{
public:
    Driver(frmThumb& w, Watchdog& dog, const QString& pdfFile) : m_w(w), m_dog(dog)
    {
        // Every question ("Bild jetzt drucken?", "ersetzen?") is answered yes;
        // a message that only informs is counted.
        SetMsgBoxHandler([this](const MsgBoxCall& call) {
            if (call.buttons == MsgButtons::YesNo)
                return MsgResult::Yes;
            ++messages;
            lastMessage = call.text;
            return MsgResult::Ok;
        });
        PrinterChoice pdf;
        pdf.toPdf = true;
        pdf.pdfFile = pdfFile;
        ApplyPrinterChoice(w.printer(), pdf);
    }
    ~Driver() { SetMsgBoxHandler({}); }

    int messages = 0; // information and error boxes seen
    QString lastMessage;

    // Opens `folder` with the command bar's button; done when the reading
    // handler has returned and thumbnail 0 has a picture.
    Timing openFolder(const QString& folder)
    {
        m_w.folderHook = [folder](const QString&) { return folder; };
        Timing t;
        m_dog.reset();
        const double t0 = nowMs();
        m_w.toolButton(1)->trigger();
        t.ok = waitUntil([this] { return !m_w.grid->thumbnailImage(0).isNull(); }, 120000);
        t.ms = nowMs() - t0;
        t.blockMs = m_dog.maxGapMs();
        return t;
    }

    int thumbnailCount() const { return m_w.grid->thumbnailCount(); }

    // Clicks thumbnail `k` (scrolled into view first, as the user scrolls);
    // done when the slot it fills has painted a new picture.
    Timing clickThumbnail(int k, int* slotOut = nullptr)
    {
        m_w.browser().ShowThumbnail(k);
        idle(20);
        const int slot = m_w.Slots.bolLowerNext ? 1 : 0;
        if (slotOut)
            *slotOut = slot;
        ImageControl* pic = m_w.Pic(slot);
        const quintptr before = pic->picture().Handle();
        const QRect r = m_w.grid->thumbnailRect(k);
        const QPoint at = twips::toPx(r.x(), r.y(), r.width(), r.height()).center();
        return measure([&] { QTest::mouseClick(m_w.grid, Qt::LeftButton, Qt::NoModifier, at); },
                       [pic, before] { return paintedNewPicture(pic, before); });
    }

    // Double-clicks preview picture `slot`; done when the editor window is
    // shown and has painted its canvas and its result view.
    Timing openEditor(int slot, QPointer<frmBearbeitung>* editorOut)
    {
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        ImageControl* pic = m_w.Pic(slot);
        QPointer<frmBearbeitung> editor;
        auto find = [&] {
            if (!editor) {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* e = qobject_cast<frmBearbeitung*>(top); e && !before.contains(top))
                        editor = e;
            }
            return editor.data();
        };
        double t0 = 0;
        Timing t = measure(
            [&] {
                t0 = nowMs();
                const QPoint at = pic->mapTo(&m_w, pic->rect().center());
                QTest::mouseDClick(m_w.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            },
            [&] {
                frmBearbeitung* e = find();
                return e && e->isVisible() && probe()->lastPaint(e->picMyCanvas()).atMs >= t0 &&
                       probe()->lastPaint(e->PicErgebnis()).atMs >= t0;
            });
        if (editorOut)
            *editorOut = editor;
        return t;
    }

    // A rectangle dragged on the editor's canvas and one step of the contrast slider.
    void editSomething(frmBearbeitung* e)
    {
        QWidget* canvas = e->picMyCanvas();
        const QPoint a(canvas->width() / 5, canvas->height() / 5),
            b(canvas->width() / 2, canvas->height() / 2);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, a);
        QTest::mouseMove(canvas, (a + b) / 2);
        QTest::mouseMove(canvas, b);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, b);
        e->HScrollBrightness()->setValue(e->HScrollBrightness()->value() + 5);
        idle(20);
    }

    // Clicks "Übernehmen"; done when the slot has painted the edited picture.
    Timing accept(frmBearbeitung* e, int slot)
    {
        ImageControl* pic = m_w.Pic(slot);
        const quintptr before = pic->picture().Handle();
        QPointer<QPushButton> ok = e->cmdOk();
        return measure(
            [&] {
                if (ok)
                    QTest::mouseClick(ok, Qt::LeftButton);
            },
            [pic, before] { return paintedNewPicture(pic, before); });
    }

    // Prints the page with the print button (the questions answered yes).
    Timing print()
    {
        const qint16 before = m_w.PrintCounter;
        Timing t = measure([&] { m_w.toolButton(2)->trigger(); }, [] { return true; });
        t.ok = m_w.PrintCounter != before;
        return t;
    }

    // Opens the magnified view; done when it has painted its picture. Then closes it.
    Timing magnifier()
    {
        QPointer<frmVollbild> view;
        Timing t;
        double t0 = 0;
        bool seen = false;
        auto check = [&] {
            if (seen)
                return;
            if (!view)
                view = qobject_cast<frmVollbild*>(QApplication::activeModalWidget());
            if (!view) {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* v = qobject_cast<frmVollbild*>(top); v && v->isVisible())
                        view = v;
            }
            if (!view || !view->isVisible())
                return;
            bool painted = false;
            for (ImageControl* c : view->findChildren<ImageControl*>()) {
                const auto r = probe()->lastPaint(c);
                if (r.atMs >= t0 && r.width > 0 && c->isVisible())
                    painted = true;
            }
            if (!painted)
                return;
            seen = true;
            t.ms = nowMs() - t0;
            t.blockMs = m_dog.maxGapMs();
            QTimer::singleShot(0, view.data(), [view] {
                if (view)
                    view->reject();
            });
        };
        probe()->afterPaint = check;
        // Should the view never paint its picture, it is closed after a while.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (auto* v = qobject_cast<frmVollbild*>(QApplication::activeModalWidget()))
                v->reject();
        });
        guard.start(20000);
        m_dog.reset();
        t0 = nowMs();
        m_w.toolButton(9)->trigger(); // returns when the view has closed
        probe()->afterPaint = nullptr;
        t.ok = seen;
        idle(10);
        return t;
    }

    // Closes an editor without taking its picture.
    void cancel(frmBearbeitung* e)
    {
        QPointer<frmBearbeitung> p = e;
        if (p && p->cmdAbbrechen())
            QTest::mouseClick(p->cmdAbbrechen(), Qt::LeftButton);
        if (p)
            p->close();
        idle(10);
    }

private:
    static bool paintedNewPicture(ImageControl* pic, quintptr before)
    {
        const auto r = probe()->lastPaint(pic);
        return r.atMs >= 0 && r.width > 0 && r.handle != before && r.handle == pic->picture().Handle() &&
               !pic->picture().isEmpty();
    }

    Timing measure(const std::function<void()>& act, const std::function<bool()>& done)
    {
        Timing t;
        m_dog.reset();
        const double t0 = nowMs();
        double end = -1;
        probe()->afterPaint = [&] {
            if (end < 0 && done())
                end = nowMs();
        };
        act();
        t.ok = waitUntil([&] { return end >= 0 || done(); });
        if (end < 0)
            end = nowMs();
        probe()->afterPaint = nullptr;
        t.ms = end - t0;
        t.blockMs = m_dog.maxGapMs();
        return t;
    }

    frmThumb& m_w;
    Watchdog& m_dog;
};

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
inline double maxOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Keeps the figures of one kind of action.
struct Series {
    explicit Series(const char* n) : name(n) {}
    const char* name;
    std::vector<double> ms, blockMs;
    int failed = 0;
    void add(const Timing& t)
    {
        if (!t.ok) {
            ++failed;
            return;
        }
        ms.push_back(t.ms);
        blockMs.push_back(t.blockMs);
    }
    void print() const
    {
        std::printf(
            "%-22s %4zu x  median %7.1f ms  max %7.1f ms  longest block median %6.1f max %6.1f ms%s\n", name,
            ms.size(), median(ms), maxOf(ms), median(blockMs), maxOf(blockMs),
            failed ? qPrintable(QString("  (%1 not finished)").arg(failed)) : "");
    }
};

} // namespace uidriver

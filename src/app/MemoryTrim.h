// Memory the program has freed goes back to the system. A 24-megapixel photo
// is about 100 MB of pixels; the C library keeps freed memory for reuse in its
// heaps (one per thread that ever allocated), so without help the resident size
// stays at the highest it ever was. Large blocks are therefore mapped on their
// own (and unmapped when freed), the number of heaps is bounded, and once the
// user has finished something (a window closed, a click or key handled) and the
// program is idle, the free memory of the heaps is handed back.
#pragma once

#include <QObject>
#include <QTimer>

namespace memorytrim
{

// Allocator settings; call first thing in main(), before any thread starts.
void configureAllocator();
// Hands the free memory of every heap back to the system now.
void trimNow();
// Bytes the heaps hold free (what trimNow could hand back at most).
qint64 freeHeapBytes();

// Watches the application's input and windows: a while after the last of them,
// trims when enough is free. One per application, created after it.
class Trimmer : public QObject
{
    Q_OBJECT
public:
    explicit Trimmer(QObject* parent = nullptr);
    ~Trimmer() override;

    // Trimming waits this long after the last input or window change.
    static constexpr int DelayMs = 700;
    // ... and happens only when the heaps hold at least this much free.
    static constexpr qint64 MinimumFreeBytes = qint64(8) << 20;

    int trims() const { return m_trims; }                    // how often it has trimmed
    double longestTrimMs() const { return m_longestTrimMs; } // the longest a trim took
    // Asks for a trim once the program is idle again.
    void schedule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void idle();
    QTimer m_timer;
    int m_trims = 0;
    double m_longestTrimMs = 0;
};

} // namespace memorytrim

// DescriptionBox: a multi-line text box that holds at most a given number of
// characters, with a small counter ("123/160") in a strip at its foot. Input
// beyond the limit is refused where it arrives (a typed character when the box
// is full; of a paste or a drop only the words that fit are taken, and
// textCut says how much was left out), so the text already there stays and
// Undo keeps working. Tab and Shift+Tab move the focus instead of inserting a
// tab character.
#pragma once

#include <QDateTime>
#include <QPlainTextEdit>

#include <functional>

class QLabel;
class QMenu;

// The part of `text` that fits into `room` characters, cut at a word boundary:
// all of it when it fits; otherwise its words up to the last space, tab or
// line break within `room` (without the space), and "" when its first word
// alone is longer.
QString FitAtWordBoundary(const QString& text, int room);

// "Aufgenommen am 12.05.2026 um 14:32": the text that tells when a photo was taken.
QString CaptureDateText(const QDateTime& taken);

class DescriptionBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DescriptionBox(int maxLength, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text); // cut to the maximum length
    int maxLength() const { return m_maxLength; }

    // Asked when the context menu opens: when the photo of the box's slot was
    // taken. No source, or an invalid date (no picture in the slot, or none
    // recorded), disables "Aufnahmedatum einfügen".
    void setCaptureDateSource(std::function<QDateTime()> source);
    // The context menu the box shows: the usual editing commands and
    // "Aufnahmedatum einfügen". It belongs to the box and deletes itself when closed.
    QMenu* createContextMenu();
    // Inserts CaptureDateText(taken) at the cursor like a paste: it replaces the
    // selection, and of a text longer than the room left only what fits is taken.
    void insertCaptureDate(const QDateTime& taken);
    // Characters that can still be inserted in place of the current selection.
    int room() const;
    // The counter at the box's foot: "characters/maximum".
    QLabel* counter() const { return m_counter; }

signals:
    // Text pasted, dropped or inserted did not fit in full: `dropped`
    // characters of it were left out.
    void textCut(int dropped);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void enforceLimit();
    void updateCounter();
    void placeCounter();
    QLabel* m_counter = nullptr;
    int m_maxLength;
    bool m_enforcing = false;
    std::function<QDateTime()> m_captureDate;
};

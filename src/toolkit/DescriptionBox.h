// DescriptionBox: a multi-line text box that holds at most a given number of
// characters, however the text arrives (typing, pasting, dropping, from code).
#pragma once

#include <QDateTime>
#include <QPlainTextEdit>

#include <functional>

class QMenu;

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

private:
    void enforceLimit();
    int m_maxLength;
    bool m_enforcing = false;
    std::function<QDateTime()> m_captureDate;
};

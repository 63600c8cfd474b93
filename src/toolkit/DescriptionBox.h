// DescriptionBox: a multi-line text box that holds at most a given number of
// characters, however the text arrives (typing, pasting, dropping, from code).
#pragma once

#include <QPlainTextEdit>

class DescriptionBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DescriptionBox(int maxLength, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text); // cut to the maximum length
    int maxLength() const { return m_maxLength; }

private:
    void enforceLimit();
    int m_maxLength;
    bool m_enforcing = false;
};

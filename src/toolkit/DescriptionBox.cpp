// DescriptionBox: length limit kept on every change.
#include "toolkit/DescriptionBox.h"

#include <QTextCursor>

DescriptionBox::DescriptionBox(int maxLength, QWidget* parent) : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    connect(this, &QPlainTextEdit::textChanged, this, &DescriptionBox::enforceLimit);
}

void DescriptionBox::setText(const QString& text) { setPlainText(text.left(m_maxLength)); }

void DescriptionBox::enforceLimit()
{
    if (m_enforcing)
        return;
    const QString t = toPlainText();
    if (t.size() <= m_maxLength)
        return;
    m_enforcing = true;
    QTextCursor cursor = textCursor();
    const int pos = qMin(cursor.position(), m_maxLength);
    setPlainText(t.left(m_maxLength));
    cursor = textCursor();
    cursor.setPosition(pos);
    setTextCursor(cursor);
    m_enforcing = false;
}

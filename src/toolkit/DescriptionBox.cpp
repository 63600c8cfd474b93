// DescriptionBox: length limit kept on every change.
#include "toolkit/DescriptionBox.h"

#include <QMenu>
#include <QMimeData>
#include <QTextCursor>

DescriptionBox::DescriptionBox(int maxLength, QWidget* parent) : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    connect(this, &QPlainTextEdit::textChanged, this, &DescriptionBox::enforceLimit);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { createContextMenu()->popup(viewport()->mapToGlobal(pos)); });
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

QString CaptureDateText(const QDateTime& taken)
{
    return QStringLiteral("Aufgenommen am %1 um %2")
        .arg(taken.date().toString(QStringLiteral("dd.MM.yyyy")), taken.time().toString(QStringLiteral("HH:mm")));
}

void DescriptionBox::setCaptureDateSource(std::function<QDateTime()> source) { m_captureDate = std::move(source); }

QMenu* DescriptionBox::createContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* date = menu->addAction(QStringLiteral("Aufnahmedatum einfügen"));
    date->setObjectName(QStringLiteral("mnuCaptureDate"));
    // The date is read when the menu opens: the slot may have changed since.
    const QDateTime taken = m_captureDate ? m_captureDate() : QDateTime();
    date->setEnabled(taken.isValid() && !isReadOnly());
    connect(date, &QAction::triggered, this, [this, taken] { insertCaptureDate(taken); });
    return menu;
}

void DescriptionBox::insertCaptureDate(const QDateTime& taken)
{
    if (!taken.isValid() || isReadOnly())
        return;
    // Through the paste path, so the length limit treats it like pasted text.
    QMimeData data;
    data.setText(CaptureDateText(taken));
    insertFromMimeData(&data);
    ensureCursorVisible();
}

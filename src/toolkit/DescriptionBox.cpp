// DescriptionBox: input refused beyond the length limit, at the point of input.
#include "toolkit/DescriptionBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>

namespace
{

// The text a key press would insert: printable characters and line breaks;
// empty for editing and navigation keys and for shortcuts.
QString insertedText(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return {};
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return QStringLiteral("\n");
    const QString t = event->text();
    for (const QChar c : t)
        if (!c.isPrint())
            return {};
    return t;
}

} // namespace

DescriptionBox::DescriptionBox(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DescriptionBox::enforceLimit);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { createContextMenu()->popup(viewport()->mapToGlobal(pos)); });
}

void DescriptionBox::setText(const QString& text)
{
    setPlainText(text.left(m_maxLength));
}

int DescriptionBox::room() const
{
    const QTextCursor c = textCursor();
    const int selected = c.selectionEnd() - c.selectionStart();
    return qMax(0, m_maxLength - (toPlainText().size() - selected));
}

void DescriptionBox::keyPressEvent(QKeyEvent* event)
{
    const QString t = insertedText(event);
    if (!t.isEmpty() && t.size() > room()) {
        event->accept(); // refused: the box is full
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DescriptionBox::inputMethodEvent(QInputMethodEvent* event)
{
    const int fits = room();
    if (event->commitString().size() > fits) {
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(event->commitString().left(fits), event->replacementStart(),
                            event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void DescriptionBox::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // What fits of a paste or a drop is taken, inserted as the box inserts any
    // paste (one undo step of its own).
    const QString fits = source->text().left(room());
    if (fits.isEmpty())
        return;
    QMimeData cut;
    cut.setText(fits);
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    QPlainTextEdit::insertFromMimeData(&cut);
    cursor.endEditBlock();
}

void DescriptionBox::enforceLimit()
{
    // Input is refused where it arrives; this only catches text set from code
    // past setText. Cutting the end loses the undo history, so it is the last resort.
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
        .arg(taken.date().toString(QStringLiteral("dd.MM.yyyy")),
             taken.time().toString(QStringLiteral("HH:mm")));
}

void DescriptionBox::setCaptureDateSource(std::function<QDateTime()> source)
{
    m_captureDate = std::move(source);
}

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

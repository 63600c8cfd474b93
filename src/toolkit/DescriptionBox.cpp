// DescriptionBox: input refused beyond the length limit, at the point of input.
#include "toolkit/DescriptionBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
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

QString FitAtWordBoundary(const QString& text, int room)
{
    if (text.size() <= room)
        return text;
    if (room <= 0)
        return {};
    // A boundary right after the part that fits counts as well.
    int cut = text.at(room).isSpace() ? room : -1;
    for (int i = room - 1; cut < 0 && i >= 0; --i)
        if (text.at(i).isSpace())
            cut = i;
    if (cut < 0)
        return {};
    while (cut > 0 && text.at(cut - 1).isSpace())
        --cut;
    return text.left(cut);
}

DescriptionBox::DescriptionBox(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DescriptionBox::enforceLimit);
    // The counter sits in a strip of its own below the text, inside the frame.
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("lblZeichen"));
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    m_counter->setFont(small);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_counter->setToolTip(QString::fromUtf8("Zeichen in der Beschreibung / höchstens erlaubt"));
    setViewportMargins(0, 0, 0, QFontMetrics(small).height() + 2);
    connect(this, &QPlainTextEdit::textChanged, this, &DescriptionBox::updateCounter);
    updateCounter();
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
    // The words that fit of a paste or a drop are taken, inserted as the box
    // inserts any paste (one undo step of its own).
    const QString text = source->text();
    const QString fits = FitAtWordBoundary(text, room());
    if (fits.size() < text.size())
        emit textCut(int(text.size() - fits.size()));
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

void DescriptionBox::updateCounter()
{
    const int length = int(toPlainText().size());
    m_counter->setText(QStringLiteral("%1/%2").arg(length).arg(m_maxLength));
    // A full box says so in its counter: a further typed character is refused.
    QPalette palette = m_counter->palette();
    const QColor normal = this->palette().color(QPalette::PlaceholderText);
    palette.setColor(QPalette::WindowText, length >= m_maxLength ? QColor(176, 0, 0) : normal);
    m_counter->setPalette(palette);
    m_counter->setForegroundRole(QPalette::WindowText);
}

void DescriptionBox::placeCounter()
{
    // Across the strip below the text, clear of the vertical scroll bar's column.
    const QRect inside = contentsRect();
    const int h = viewportMargins().bottom();
    const int right = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    m_counter->setGeometry(inside.left() + 2, inside.bottom() + 1 - h,
                           std::max(0, inside.width() - 6 - right), h);
}

void DescriptionBox::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    placeCounter();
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

// Program-wide pointer through one application override cursor.
#include "toolkit/ProgramPointer.h"

#include <QGuiApplication>

// The kind last set, returned by CurrentProgramPointer and captured by BusyPointer so it can be
// put back later.
static PointerKind g_kind = PointerKind::Default;

void SetProgramPointer(PointerKind kind, const QCursor& custom)
{
    if (!qGuiApp)
        return;
    // Busy always shows the wait cursor; `custom` only matters for Custom.
    const QCursor cursor = kind == PointerKind::Busy ? QCursor(Qt::WaitCursor) : custom;
    if (kind == PointerKind::Default) {
        // Default pops every override cursor on the stack, including ones pushed outside this
        // function.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
        // Replacing the top override keeps the stack one deep.
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
    }
    g_kind = kind;
}

PointerKind CurrentProgramPointer() { return g_kind; }

BusyPointer::BusyPointer() : m_kind(g_kind)
{
    if (qGuiApp && QGuiApplication::overrideCursor())
        m_cursor = *QGuiApplication::overrideCursor();
    SetProgramPointer(PointerKind::Busy);
}

void BusyPointer::restore()
{
    // A second call does nothing, such as the destructor running after an explicit restore().
    if (m_restored)
        return;
    m_restored = true;
    SetProgramPointer(m_kind, m_cursor);
}

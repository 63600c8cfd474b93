// The program-wide mouse pointer: the default arrow, the busy pointer, or a
// custom pointer (the hand over thumbnails).
#pragma once

#include <QCursor>

enum class PointerKind { Default, Busy, Custom };

// Switches every window of the program to the pointer; `custom` is used with Custom.
void SetProgramPointer(PointerKind kind, const QCursor& custom = QCursor());
PointerKind CurrentProgramPointer();

// The busy pointer while it lives; then (or at restore()) the pointer that
// was there before comes back, a custom one included.
class BusyPointer
{
public:
    BusyPointer();
    ~BusyPointer() { restore(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    void restore();

private:
    PointerKind m_kind;
    QCursor m_cursor;
    bool m_restored = false;
};

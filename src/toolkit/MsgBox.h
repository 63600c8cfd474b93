// Message boxes: text, icon, OK or Yes/No, caption. Tests install a handler
// that answers instead of a window, so nothing blocks.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class MsgIcon { None, Information, Warning, Question, Critical };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

struct MsgBoxCall {
    QString text;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    QString caption;
};

using MsgBoxHandler = std::function<MsgResult(const MsgBoxCall&)>;

// Shows a modal message box and returns the button pressed.
MsgResult MsgBox(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption);

// Replaces the real message boxes (an empty handler restores them).
void SetMsgBoxHandler(MsgBoxHandler handler);

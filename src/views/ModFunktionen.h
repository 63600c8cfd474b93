// Window placement helpers and the mail command.
#pragma once

#include "toolkit/CenterForm.h"

class QString;
class QWidget;
struct MakerDetails;

// The mail command: a new mail to the maker in the desktop's mail program, or,
// where the desktop has none, a message over `parent` with the address to copy.
void MailToMaker(QWidget* parent, const MakerDetails& maker, const QString& appTitle);

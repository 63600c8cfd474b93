// The one message about a missing HEIC decoder: HEIC/HEIF files are listed
// like every picture, but without libheif's HEVC decoder they give no picture;
// the user hears why once per run, and the program goes on without them.
#pragma once

#include <QStringList>

class QWidget;

// Shows the message when `names` holds a .heic or .heif file, the decoder is
// missing and the message has not been shown in this run. True when shown.
bool TellMissingHeicDecoderOnce(QWidget* parent, const QStringList& names);

// Tests only: the next call may show the message again.
void ForgetHeicDecoderNotice();

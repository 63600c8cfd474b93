// Missing HEIC decoder: one message box per run.
#include "browser/HeicNotice.h"

#include "toolkit/HeifPicture.h"
#include "toolkit/MsgBox.h"

#include <algorithm>

namespace
{
// Set once the message has been shown; until ForgetHeicDecoderNotice clears it, every later call
// returns false at once.
bool g_told = false;
}

bool TellMissingHeicDecoderOnce(QWidget* parent, const QStringList& names)
{
    if (g_told)
        return false;
    const bool anyHeic = std::any_of(names.begin(), names.end(), [](const QString& n) {
        return n.endsWith(QLatin1String(".heic"), Qt::CaseInsensitive) ||
               n.endsWith(QLatin1String(".heif"), Qt::CaseInsensitive);
    });
    // The decoder is checked only when some name ends in .heic or .heif, in any case. When a
    // decoder is available, nothing is shown and the flag stays clear, so a later call checks
    // again.
    if (!anyHeic || heif::decoderAvailable())
        return false;
    g_told = true;
    MsgBox(parent,
           QStringLiteral("HEIC-Bilder (.heic, .heif) können nicht angezeigt werden: Der HEIC-Decoder "
                          "(libheif mit libde265) fehlt auf diesem Rechner.\n\n"
                          "Die HEIC-Dateien stehen ohne Vorschaubild in der Liste; alle übrigen Bilder "
                          "werden wie gewohnt gezeigt."),
           MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Pictavon - Hinweis"));
    return true;
}

// After this, the next call with a HEIC name and no decoder shows the message again.
void ForgetHeicDecoderNotice()
{
    g_told = false;
}

// The run's private folder for the edited slot pictures: where it is made
// (the temporary folder, with fallbacks), and the removal of such folders
// that runs which are no longer alive left behind (a kill, a power cut).
#pragma once

#include <QString>
#include <QStringList>

namespace runfolder
{

// The folder the run's private folder goes into: $TMPDIR when it is a
// writable folder, else /tmp, else the user's cache folder; empty when none
// of them can take a folder.
QString baseFolder();

// The pattern of a run's folder name: "pictavon-<process id>-XXXXXX".
QString templateFor(qint64 pid);

// Removes, in `base`, every folder named as a run's folder whose process is
// gone and that belongs to the user running this; never a link, never a
// folder of a live process or of another user. Returns the folders removed.
QStringList removeStale(const QString& base);

} // namespace runfolder

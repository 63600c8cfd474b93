// Where the program's own read-only files live (pointer file, maker details):
// next to the build's executables while developing, under share/pictavon once installed.
#pragma once

#include <QString>

// The data folder, without a trailing "/"; a file name is appended with "/".
QString ProgramDataFolder();

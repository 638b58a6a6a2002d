#pragma once

#include <QString>

// The folder automatic files go to when none was chosen: the program's own folder where the user may
// write there, otherwise the user's Pictures folder (an installed copy lives in a system folder).
QString defaultSaveFolder();

// Whether the user may create files in the folder.
bool isWritableFolder(const QString& folder);

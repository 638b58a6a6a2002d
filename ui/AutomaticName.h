#pragma once

#include <QString>
#include <optional>

// The name of an automatic file: the folder part, the prefix and the number as they stand, and ".jpg".
// The folder part is the chosen folder and one "/" whatever it ends with, or the default folder.
QString automaticFileName(const QString& saveDir, const QString& defaultFolder, const QString& prefix,
                          const QString& number);

// The number after `number` as the number box shows it; none after the largest 32-bit number.
std::optional<QString> nextNumberText(const QString& number);

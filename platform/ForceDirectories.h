#pragma once

#include <QString>

// Makes the folder `dir` and every missing level above it, the highest first; a relative text is taken
// against the process's current folder. Nothing is made for the root, for a folder that exists, or for a
// text of fewer than three characters once one trailing "/" is taken off. Throws Exception
// "ディレクトリを作成できません" for an empty text, and so for a relative text whose first component names
// no existing folder and has three or more characters. Any other failure (no right to write, a file in
// the way) ends the step silently with false: the next write into the folder reports it.
bool forceDirectories(const QString& dir);

#pragma once

#include <QString>

class QWidget;

// The save dialog and its stored properties. The confirmed name is kept for the next dialog of the run,
// which then opens in that file's folder with the name filled in.
class TSaveDialog {
public:
    QString defaultExt;
    QString filter; // "description|pattern;pattern"
    bool overwritePrompt = true;
    QString fileName;

    // Runs the dialog; true when the user confirmed a name, which is then in fileName.
    bool execute(QWidget* owner);
};

/*
 * Shows a save dialog built from the stored properties and writes the confirmed name back into
 * fileName.
 */
#include "platform/TSaveDialog.h"

#include <QFileDialog>

namespace {

// "jpeg|*.jpg;*.jpeg" -> "jpeg (*.jpg *.jpeg)"
QString qtNameFilter(const QString& filter) {
    // Only the first description and pattern pair is used; text after a second | is ignored.
    const QString description = filter.section(u'|', 0, 0);
    QString patterns = filter.section(u'|', 1, 1);
    patterns.replace(u';', u' ');
    return description + QStringLiteral(" (") + patterns + u')';
}

} // namespace

bool TSaveDialog::execute(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(qtNameFilter(filter));
    dialog.setDefaultSuffix(defaultExt);
    // Qt asks before overwriting unless told not to, so the option is the negation of
    // overwritePrompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !overwritePrompt);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

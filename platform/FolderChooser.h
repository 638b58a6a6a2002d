#pragma once

#include <QDialog>
#include <QFlags>
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

enum class FolderChooserOption {
    AllowCreate = 0x1,   // the folder field may name a folder that does not exist
    PerformCreate = 0x2, // a chosen folder that does not exist is made after OK
    Prompt = 0x4,        // OK on a folder that does not exist asks first
};
Q_DECLARE_FLAGS(FolderChooserOptions, FolderChooserOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(FolderChooserOptions)

// Lets the user pick a folder in a list or type one. Opens at `directory` when it names a folder,
// otherwise at the current folder. Only OK replaces `directory`, with the folder field's text exactly
// as it stands, in one assignment after the dialog has closed, so code that runs while the dialog is
// open (timer ticks) sees the old value throughout. With PerformCreate the create step follows and its
// error propagates. The program has no help, so no help button is shown whatever `helpContext` says.
// Returns whether the dialog closed with OK.
bool selectDirectory(QString& directory, FolderChooserOptions options, int helpContext);

// The dialog behind selectDirectory. Every folder its list shows, and each volume chosen, becomes the
// process's current folder and stays so after the dialog has closed, so the next one opens there.
class FolderChooser : public QDialog {
    Q_OBJECT
public:
    FolderChooser(const QString& directory, FolderChooserOptions options, QWidget* parent = nullptr);

    // The folder the list shows, as a full path without a trailing "/" (the root is "/").
    QString folder() const { return folder_; }
    // The chooser's result: the folder field's text.
    QString text() const;

    QLineEdit* folderEdit() const { return folderEdit_; }
    QListWidget* folderList() const { return folderList_; }
    QComboBox* volumeList() const { return volumeList_; }
    QListWidget* fileList() const { return fileList_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    void accept() override;

private:
    bool openFolder(const QString& path);
    void openFolderOrComplain(const QString& path);
    void fillFolderList();
    void fillFileList();
    void showVolumeOf(const QString& path);
    bool confirmCreate();

    FolderChooserOptions options_;
    QString folder_;
    QLineEdit* folderEdit_;
    QListWidget* folderList_;
    QComboBox* volumeList_;
    QListWidget* fileList_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

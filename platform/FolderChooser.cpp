/*
 * Builds the folder dialog and keeps its lists in step with the folder it shows. openFolder is the
 * one way the shown folder changes: it first makes the folder the process's current folder and
 * only then refills the chain of parent folders and subfolders, the greyed file list and the
 * volume box, and puts the full path in the folder field. Double-clicks and volume picks go
 * through openFolderOrComplain, which throws inside guarded when a folder cannot be entered. OK
 * checks the typed text only under Prompt, and selectDirectory copies the text out once the dialog
 * is gone.
 */
#include "platform/FolderChooser.h"

#include "platform/Application.h"
#include "platform/ForceDirectories.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QStyledItemDelegate>

namespace {

// Each folder row carries its full path for opening and its depth for the indent; fillFolderList's
// add sets both together.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// Indents each entry of the folder list by its depth below the root, so the chain reads as a tree.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The cell's left edge moves 10 pixels per level, so at depth 2 the icon, text and highlight
    // all start 20 pixels in.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(index.data(kDepthRole).toInt() * 10, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

// Resolves a relative path against the current folder and drops "." and ".." parts and doubled or
// trailing slashes, so "/usr/../tmp/" becomes "/tmp".
QString fullPath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QLabel* makeLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

FolderChooser::FolderChooser(const QString& directory, FolderChooserOptions options, QWidget* parent)
    : QDialog(parent), options_(options) {
    setWindowTitle(QStringLiteral("ディレクトリの選択"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    folderEdit_ = new QLineEdit(this);
    // Without AllowCreate the field only ever holds a path that openFolder entered.
    folderEdit_->setReadOnly(!options.testFlag(FolderChooserOption::AllowCreate));
    folderList_ = new QListWidget(this);
    folderList_->setItemDelegate(new IndentDelegate(folderList_));
    volumeList_ = new QComboBox(this);
    fileList_ = new QListWidget(this);
    // The file list is only for looking: it takes no selection and no focus, so Tab skips it.
    fileList_->setSelectionMode(QAbstractItemView::NoSelection);
    fileList_->setFocusPolicy(Qt::NoFocus);
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(makeLabel(QStringLiteral("ディレクトリ名(&N):"), folderEdit_, this), 0, 0, 1, 2);
    grid->addWidget(folderEdit_, 1, 0, 1, 2);
    grid->addWidget(makeLabel(QStringLiteral("ディレクトリ(&D):"), folderList_, this), 2, 0);
    grid->addWidget(makeLabel(QStringLiteral("ファイル(&F): (*.*)"), fileList_, this), 2, 1);
    grid->addWidget(folderList_, 3, 0);
    grid->addWidget(fileList_, 3, 1);
    grid->addWidget(makeLabel(QStringLiteral("ドライブ(&R):"), volumeList_, this), 4, 0);
    grid->addWidget(volumeList_, 5, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    grid->addLayout(buttons, 5, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    QStringList roots;
    // A root mounted more than once is listed once, and sorting puts "/" first.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    }
    roots.sort();
    for (const QString& root : roots)
        volumeList_->addItem(root, root);

    connect(okButton_, &QPushButton::clicked, this, &FolderChooser::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &FolderChooser::reject);
    connect(folderList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item)
            openFolderOrComplain(item->data(kPathRole).toString());
    });
    // activated fires only when the user picks an entry, not when showVolumeOf sets the index, so
    // showing a folder never reopens its volume's root.
    connect(volumeList_, &QComboBox::activated, this,
            [this](int index) { openFolderOrComplain(volumeList_->itemData(index).toString()); });

    // An empty or non-folder directory is never tried; the current folder is then first in the
    // list, and its second entry runs only if the first try failed.
    const bool named = !directory.isEmpty() && QFileInfo(directory).isDir();
    // A folder that cannot be entered (removed, no right to enter) falls back to the next that can.
    const QStringList starts = {named ? directory : QDir::currentPath(), QDir::currentPath(),
                                QDir::homePath(), QDir::rootPath()};
    // If all four fail, no folder is shown and folder_ stays empty.
    for (const QString& start : starts) {
        if (openFolder(start))
            break;
    }

    // The size must be fixed before the move, because centring reads rect().
    setFixedSize(424, 255);
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    folderList_->setFocus();
}

QString FolderChooser::text() const {
    return folderEdit_->text();
}

// Entering the folder is the test that it can be opened; a failure changes nothing in the dialog,
// so the constructor can try one candidate after another.
bool FolderChooser::openFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString full = fullPath(path);
    if (!QDir::setCurrent(full))
        return false;
    // folder_ is set before the fills because they read it.
    folder_ = full;
    fillFolderList();
    fillFileList();
    showVolumeOf(folder_);
    folderEdit_->setText(folder_);
    folderEdit_->selectAll();
    return true;
}

void FolderChooser::openFolderOrComplain(const QString& path) {
    guarded([&] {
        if (!openFolder(path)) {
            // A failed volume pick has already moved the combo box, so it is put back on the
            // volume of the folder still shown.
            showVolumeOf(folder_);
            throw Exception(
                QStringLiteral("ディレクトリ %1 を開けません").arg(QDir::toNativeSeparators(path)));
        }
    });
}

// The chain runs from the root down to folder_, with open icons, and the subfolders follow one
// level deeper with closed icons. For "/usr/share" the rows are "/" at depth 0, "usr" at 1 and
// "share" at 2, then its subfolders at 3, and the current row is "share".
void FolderChooser::fillFolderList() {
    folderList_->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QStringList parts = folder_.split(u'/', Qt::SkipEmptyParts);

    auto add = [this](const QString& text, const QString& path, int depth, const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, text, folderList_);
        item->setData(kPathRole, path);
        item->setData(kDepthRole, depth);
    };
    add(QDir::rootPath(), QDir::rootPath(), 0, open);
    QString path;
    for (int i = 0; i < parts.size(); ++i) {
        // Built up from "/", so each row's path is the absolute path of its own level.
        path += u'/' + parts[i];
        add(parts[i], path, i + 1, open);
    }
    // Set before the subfolders are added, so the current row is the folder itself.
    folderList_->setCurrentRow(folderList_->count() - 1);

    const QDir dir(folder_);
    // Sorted by name without regard to case; hidden folders stay out because QDir::Hidden is not
    // requested.
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        add(name, QDir::cleanPath(dir.absoluteFilePath(name)), int(parts.size()) + 1, closed);
}

void FolderChooser::fillFileList() {
    fileList_->clear();
    // Files are drawn in the disabled text colour, since none can be picked.
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    for (const QString& name : QDir(folder_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        auto* item = new QListWidgetItem(name, fileList_);
        item->setForeground(grey);
    }
}

void FolderChooser::showVolumeOf(const QString& path) {
    const QString root = QStorageInfo(path).rootPath();
    int index = volumeList_->findData(root);
    // A volume missing from the box, such as one mounted after the dialog opened, is added on
    // first use so the box can still show it.
    if (index < 0) {
        volumeList_->addItem(root, root);
        index = volumeList_->count() - 1;
    }
    volumeList_->setCurrentIndex(index);
}

void FolderChooser::accept() {
    const QString typed = text();
    // A relative text is taken against the folder the list shows, which is the current folder.
    const bool exists = !typed.isEmpty() && QFileInfo(QDir(folder_).filePath(typed)).isDir();
    // An empty text counts as missing. Without Prompt a missing folder is accepted as typed; with
    // Prompt, answering No keeps the dialog open.
    if (!exists && options_.testFlag(FolderChooserOption::Prompt) && !confirmCreate())
        return;
    QDialog::accept();
}

bool FolderChooser::confirmCreate() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
                    QStringLiteral("指定されたディレクトリが存在しません。作成しますか？"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // Only Yes returns true; Escape answers No.
    return box.exec() == QMessageBox::Yes;
}

bool selectDirectory(QString& directory, FolderChooserOptions options, int) {
    QString chosen;
    {
        // Scoping the dialog destroys it before `directory` is assigned.
        FolderChooser chooser(directory, options, QApplication::activeWindow());
        if (chooser.exec() != QDialog::Accepted)
            return false;
        chosen = chooser.text();
    }
    directory = chosen;
    // The result of forceDirectories is ignored; only an exception it throws reaches the caller.
    if (options.testFlag(FolderChooserOption::PerformCreate))
        forceDirectories(directory);
    return true;
}

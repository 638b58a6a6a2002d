/*
 * Drives the folder chooser with simulated keys and clicks, both through selectDirectory and
 * through TForm1's Button4. selectDirectory blocks in the dialog's modal loop, so whenShown
 * registers steps beforehand and a polling timer runs them inside that loop once the dialog is the
 * active modal window; answerWith does the same for the chooser's question box. The fixture makes
 * a canonical temporary folder current, restores the old one afterwards, and its watchdog closes
 * any dialog left open so a failing test ends instead of hanging. The chooser moves the process's
 * current folder as it navigates, and the tests check that.
 */
#include "platform/Application.h"
#include "platform/FolderChooser.h"
#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr auto kAllOptions =
    FolderChooserOption::AllowCreate | FolderChooserOption::PerformCreate | FolderChooserOption::Prompt;

// Runs `steps` on the dialog of type T as soon as it is the modal window; the steps close it.
template <class T> void whenShown(std::function<void(T*)> steps) {
    // The timer has no parent; it deletes itself through deleteLater once the dialog appears.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, steps] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Polling stops before the steps run, because the steps may open a nested modal loop
            // in which a running timer would fire again.
            poll->stop();
            poll->deleteLater();
            steps(dialog);
        }
    });
    // Checks every 10 ms until the dialog is up.
    poll->start(10);
}

// Answers the chooser's question with a key and records what it asked.
struct Question {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultButton, escapeButton;
    bool asked = false;
};

// `seen` is captured by reference and must outlive the box; Return presses the default button and
// Escape the escape button.
void answerWith(Qt::Key key, Question& seen) {
    whenShown<QMessageBox>([key, &seen](QMessageBox* box) {
        seen = {box->windowTitle(),          box->text(), box->icon(), box->defaultButton()->text(),
                box->escapeButton()->text(), true};
        QTest::keyClick(box, key);
    });
}

// Types into the folder field after reaching it with its mnemonic, which selects the whole text.
void typeIntoField(FolderChooser* chooser, const QString& text) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser)); // mnemonics work in the active window only
    QTest::keyClick(chooser, Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(chooser->folderEdit()->hasFocus());
    QTest::keyClicks(chooser->folderEdit(), text);
}

// Clicks go to the viewport because item rectangles are in its coordinates; scrolling first keeps
// the centre inside the visible area.
void doubleClickEntry(QListWidget* list, const QString& name) {
    const auto items = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    list->scrollToItem(items.front());
    const QPoint centre = list->visualItemRect(items.front()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

// A temporary folder as the current folder; the old current folder comes back afterwards, and a
// watchdog closes any dialog a failed test leaves open.
class Chooser : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        ASSERT_TRUE(tmp_.isValid());
        // The canonical path matches the current folder that the chooser and QDir::currentPath
        // report, even when the temporary location goes through a symbolic link.
        root_ = QFileInfo(tmp_.path()).canonicalFilePath();
        ASSERT_TRUE(QDir::setCurrent(root_));
        // Every 5 seconds a leftover modal window is closed and counted as a failure, which lets a
        // blocked selectDirectory return.
        QObject::connect(&watchdog_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a dialog was left open";
                modal->close();
            }
        });
        watchdog_.start(5000);
    }
    void TearDown() override {
        watchdog_.stop();
        // Clears any hook a test installed on the shared Application.
        Application::instance()->setMessageBoxHook({});
        QDir::setCurrent(previous_);
    }
    QString path(const QString& relative) const { return root_ + u'/' + relative; }
    void makeFolders(const QStringList& folders) const {
        for (const QString& folder : folders)
            ASSERT_TRUE(QDir().mkpath(path(folder)));
    }

    QString previous_;
    QTemporaryDir tmp_;
    QString root_;
    QTimer watchdog_;
};

} // namespace

TEST_F(Chooser, OkWithoutTouchingGivesTheListsFolder) {
    makeFolders({"b", "a", ".hidden"});
    QFile file(path("f.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // An empty text opens at the current folder; a typed folder with a trailing "/" comes back in the
    // list's form.
    for (const QString& start : {QString(), root_ + u'/'}) {
        SCOPED_TRACE(start.toStdString());
        QString dir = start;
        whenShown<FolderChooser>([&](FolderChooser* chooser) {
            EXPECT_EQ(chooser->windowTitle(), QStringLiteral("ディレクトリの選択"));
            EXPECT_EQ(chooser->size(), QSize(424, 255));
            EXPECT_EQ(chooser->focusWidget(), chooser->folderList());
            EXPECT_EQ(chooser->folderEdit()->text(), root_);
            QStringList entries;
            for (int i = 0; i < chooser->folderList()->count(); ++i)
                entries << chooser->folderList()->item(i)->text();
            // For example, a root of /tmp/x gives "/", "tmp", "x", then the sorted subfolders "a"
            // and "b", with ".hidden" and the file left out.
            QStringList chain = root_.split(u'/', Qt::SkipEmptyParts);
            chain.prepend(QStringLiteral("/"));
            EXPECT_EQ(entries, chain + QStringList({"a", "b"}));
            EXPECT_EQ(chooser->fileList()->count(), 1);
            EXPECT_FALSE(chooser->fileList()->findItems("f.txt", Qt::MatchExactly).isEmpty());
            QTest::keyClick(chooser->folderList(), Qt::Key_Return); // OK is the default button
        });
        // The text comes back as the list's folder, without the trailing "/" that the second start
        // had.
        EXPECT_TRUE(selectDirectory(dir, kAllOptions, 0));
        EXPECT_EQ(dir, root_);
    }
}

TEST_F(Chooser, AVolumeChosenMovesTheListAndTheRootComesBackAsSlash) {
    QString dir = root_;
    whenShown<FolderChooser>([&](FolderChooser* chooser) {
        QComboBox* volumes = chooser->volumeList();
        ASSERT_EQ(volumes->itemText(0), QStringLiteral("/"));
        // Home then Return in the popup picks the first volume, "/", which moves the list, the
        // field and the current folder there.
        volumes->showPopup();
        QTest::keyClick(volumes->view(), Qt::Key_Home);
        QTest::keyClick(volumes->view(), Qt::Key_Return);
        EXPECT_EQ(chooser->folder(), QStringLiteral("/"));
        EXPECT_EQ(chooser->folderEdit()->text(), QStringLiteral("/"));
        EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));
        QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(selectDirectory(dir, kAllOptions, 0));
    EXPECT_EQ(dir, QStringLiteral("/"));
    EXPECT_EQ(QDir::currentPath(), QStringLiteral("/")); // stays after the chooser has closed
}

TEST_F(Chooser, MissingFolderAsksNoKeepsItOpenYesCreatesEveryLevel) {
    const QString typed = path("new/deep/er");
    QString dir;
    Question first, second;
    whenShown<FolderChooser>([&](FolderChooser* chooser) {
        typeIntoField(chooser, typed);
        // Registered before the click, since the question opens inside the click and blocks it;
        // Escape answers No.
        answerWith(Qt::Key_Escape, first);
        QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
        EXPECT_TRUE(first.asked);
        // After No the chooser stays open with the typed text and nothing is made; dir changes
        // only when the chooser is accepted.
        EXPECT_TRUE(chooser->isVisible());
        EXPECT_EQ(chooser->folderEdit()->text(), typed);
        EXPECT_TRUE(dir.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path("new")));

        // Return answers Yes, which creates all three missing levels and closes the chooser.
        answerWith(Qt::Key_Return, second);
        QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(selectDirectory(dir, kAllOptions, 0));
    EXPECT_EQ(first.caption, QStringLiteral("確認"));
    EXPECT_EQ(first.text, QStringLiteral("指定されたディレクトリが存在しません。作成しますか？"));
    EXPECT_EQ(first.icon, QMessageBox::Question);
    EXPECT_EQ(first.defaultButton, QStringLiteral("はい(&Y)"));
    EXPECT_EQ(first.escapeButton, QStringLiteral("いいえ(&N)"));
    EXPECT_TRUE(second.asked);
    EXPECT_EQ(dir, typed);
    EXPECT_TRUE(QFileInfo(typed).isDir());
}

TEST_F(Chooser, ExistingRelativeTextIsTakenAgainstTheListsFolderWithoutAsking) {
    makeFolders({"a/b"});
    QString dir = path("a");
    whenShown<FolderChooser>([&](FolderChooser* chooser) {
        typeIntoField(chooser, QStringLiteral("b"));
        QTest::mouseClick(chooser->okButton(), Qt::LeftButton); // a question would stall until the watchdog
    });
    EXPECT_TRUE(selectDirectory(dir, kAllOptions, 0));
    // The relative text comes back as typed, not joined to the list's folder.
    EXPECT_EQ(dir, QStringLiteral("b"));
}

TEST_F(Chooser, CancelAfterOpeningAnotherFolderLeavesTheTextButMovesTheNextStart) {
    makeFolders({"a/b", "a/c"});
    QString dir = path("a");
    whenShown<FolderChooser>([&](FolderChooser* chooser) {
        EXPECT_EQ(chooser->folder(), path("a"));
        const auto items = chooser->folderList()->findItems("c", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        QTest::mouseClick(chooser->folderList()->viewport(), Qt::LeftButton, {},
                          chooser->folderList()->visualItemRect(items.front()).center());
        EXPECT_EQ(chooser->folderList()->currentItem(), items.front());
        EXPECT_EQ(chooser->folderEdit()->text(), path("a")); // a single click only highlights
        EXPECT_EQ(QDir::currentPath(), path("a"));

        // A double-click opens the entry, changing both the field and the current folder.
        doubleClickEntry(chooser->folderList(), "b");
        EXPECT_EQ(chooser->folderEdit()->text(), path("a/b"));
        EXPECT_EQ(QDir::currentPath(), path("a/b"));
        QTest::mouseClick(chooser->cancelButton(), Qt::LeftButton);
    });
    // Cancel leaves dir as it was, but the current folder stays at a/b, where the next chooser
    // opens.
    EXPECT_FALSE(selectDirectory(dir, kAllOptions, 0));
    EXPECT_EQ(dir, path("a"));

    // Both an empty text and one that names no folder open where the list was last; Esc and closing
    // the window cancel as well.
    for (const QString& start : {QString(), path("missing")}) {
        SCOPED_TRACE(start.toStdString());
        QString next = start;
        whenShown<FolderChooser>([&](FolderChooser* chooser) {
            EXPECT_EQ(chooser->folderEdit()->text(), path("a/b"));
            if (start.isEmpty())
                QTest::keyClick(chooser->folderList(), Qt::Key_Escape);
            else
                chooser->close();
        });
        EXPECT_FALSE(selectDirectory(next, kAllOptions, 0));
        EXPECT_EQ(next, start);
    }
    // Cancelling never creates the folder that the start text named.
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST_F(Chooser, CdWithATextTheCreateStepRefusesShowsTheErrorAfterReplacingSaveDir) {
    makeFolders({"old"});
    QStringList boxes;
    // The hook records error boxes instead of showing them; TearDown removes it.
    Application::instance()->setMessageBoxHook(
        [&](const QString& text, const QString& caption, QMessageBox::Icon icon) {
            boxes << text;
            EXPECT_EQ(caption, QStringLiteral("VYX"));
            EXPECT_EQ(icon, QMessageBox::Critical);
        });
    auto form = std::make_unique<TForm1>();

    for (const QString& typed : {QString(), QStringLiteral("abcdef")}) {
        SCOPED_TRACE(typed.toStdString());
        boxes.clear();
        form->SaveDir = path("old");
        Question question;
        whenShown<FolderChooser>([&](FolderChooser* chooser) {
            typeIntoField(chooser, typed);
            // Typing nothing leaves the old path selected in the field, so Delete empties it.
            if (typed.isEmpty())
                QTest::keyClick(chooser->folderEdit(), Qt::Key_Delete);
            // Answers Yes to the creation question; SaveDir must still hold the old folder at that
            // moment.
            whenShown<QMessageBox>([&](QMessageBox* box) {
                question.asked = true;
                EXPECT_EQ(form->SaveDir, path("old")); // untouched while the chooser is open
                QTest::keyClick(box, Qt::Key_Return);
            });
            QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
        });
        // Button4 opens the chooser and blocks until the steps above have closed it.
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        EXPECT_TRUE(question.asked);
        // SaveDir takes the typed text even though the create step then refuses it and shows its
        // error with a full stop.
        EXPECT_EQ(form->SaveDir, typed);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("ディレクトリを作成できません.")});
        EXPECT_FALSE(QFileInfo::exists(path("abcdef")));
    }
}

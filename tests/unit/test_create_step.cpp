/*
 * Tests forceDirectories against a table of texts, each run in a fresh temporary folder that holds
 * a folder "sub" and a file "file" and is made current, so relative texts resolve there. A case
 * expects either the Exception with the fixed message or a true or false result, and then checks
 * which folders exist afterwards. A second test covers a folder without write permission.
 */
#include "platform/Exceptions.h"
#include "platform/ForceDirectories.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs each case in a fresh temporary folder that is also the current folder, and restores the old one.
class CreateStep : public ::testing::Test {
protected:
    // The current folder is saved because every case moves into a temporary folder that is deleted
    // at the end of its loop pass.
    void SetUp() override { previous_ = QDir::currentPath(); }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString previous_;
};

struct Case {
    const char* name;
    QString text; // "%T" stands for the temporary folder
    bool throws;
    bool result;
    QStringList made;    // relative to the temporary folder
    QStringList notMade; // relative to the temporary folder
};

} // namespace

TEST_F(CreateStep, FollowsTheRuleForEachKindOfText) {
    const QString error = QStringLiteral("ディレクトリを作成できません");
    // By this table, three relative characters throw, two return true and make nothing, and two
    // with a deeper level return false.
    const QList<Case> cases = {
        {"nested missing levels", "%T/a/b/c", false, true, {"a", "a/b", "a/b/c"}, {}},
        {"existing folder", "%T/sub", false, true, {"sub"}, {}},
        {"the root", "/", false, true, {}, {}},
        {"empty text", "", true, false, {}, {}},
        {"relative name of three characters", "abc", true, false, {}, {"abc"}},
        {"relative missing first level with a deeper one", "abc/def", true, false, {}, {"abc"}},
        {"relative under an existing folder", "sub/new/er", false, true, {"sub/new", "sub/new/er"}, {}},
        {"relative name of two characters", "ab", false, true, {}, {"ab"}},
        {"two characters with a deeper level", "ab/cd", false, false, {}, {"ab", "ab/cd"}},
        {"trailing slash", "%T/t/u/", false, true, {"t", "t/u"}, {}},
        {"a file in the way", "%T/file/x", false, false, {}, {"file/x"}},
        {"a folder the system refuses", "/proc/dodore-create-step/x", false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        QDir root(tmp.path());
        ASSERT_TRUE(root.mkdir("sub"));
        QFile file(root.filePath("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // From here on, relative texts resolve against the temporary folder.
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));

        QString text = c.text;
        text.replace("%T", tmp.path());
        if (c.throws) {
            try {
                forceDirectories(text);
                // Reached only if forceDirectories returned without an Exception.
                ADD_FAILURE() << "no error for " << text.toStdString();
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), error);
            }
        } else {
            EXPECT_EQ(forceDirectories(text), c.result);
        }
        for (const QString& made : c.made)
            EXPECT_TRUE(QFileInfo(root.filePath(made)).isDir()) << made.toStdString();
        for (const QString& notMade : c.notMade)
            EXPECT_FALSE(QFileInfo::exists(root.filePath(notMade))) << notMade.toStdString();
    }
}

TEST_F(CreateStep, FolderWithoutWritePermissionFailsSilently) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir root(tmp.path());
    ASSERT_TRUE(root.mkdir("locked"));
    ASSERT_TRUE(QFile::setPermissions(root.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));
    // A privileged user writes everywhere, and the case cannot happen.
    const bool privileged = root.mkdir("locked/probe");
    if (!privileged) {
        // forceDirectories fails without creating even the first missing level.
        EXPECT_FALSE(forceDirectories(root.filePath("locked/x/y")));
        EXPECT_FALSE(QFileInfo::exists(root.filePath("locked/x")));
    }
    // Write permission is given back before any skip so the temporary folder can be deleted;
    // GTEST_SKIP returns at once, so it has to come last.
    QFile::setPermissions(root.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (privileged)
        GTEST_SKIP() << "permissions do not stop this user from making folders";
}

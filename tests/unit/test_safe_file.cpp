/*
 * Tests SafeFile in the temporary folder that TempFolderTest provides, using its path, read, write
 * and entries helpers. Text written to a SafeFile stays out of sight under its name until
 * commit(). An uncommitted file leaves no entry behind. With Existing::Keep, a name that is taken
 * at construction or at commit is refused with EFileExists.
 */
#include "platform/Exceptions.h"
#include "platform/SafeFile.h"
#include "qt_printers.h"
#include "temp_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SafeFileTest : public TempFolderTest {};

TEST_F(SafeFileTest, NothingShowsUnderTheNameBeforeTheCommit) {
    SafeFile file(path("a"), SafeFile::Existing::Replace);
    file.write("first ");
    file.write("second");
    EXPECT_FALSE(QFile::exists(path("a")));
    file.commit();
    EXPECT_EQ(read(path("a")), "first second");
    EXPECT_EQ(entries(), QStringList{"a"});
}

TEST_F(SafeFileTest, AFileNeverCommittedLeavesNoTrace) {
    write(path("a"), "old");
    for (auto existing : {SafeFile::Existing::Replace, SafeFile::Existing::Keep}) {
        // Replace aims at the existing "a" and Keep at the free "b". Neither is committed, so "a"
        // still holds "old" and "b" never appears.
        SafeFile file(path(existing == SafeFile::Existing::Keep ? "b" : "a"), existing);
        file.write("new");
    }
    EXPECT_EQ(read(path("a")), "old");
    EXPECT_EQ(entries(), QStringList{"a"});
}

TEST_F(SafeFileTest, KeepRefusesANameTakenWhileTheFileWasWritten) {
    {
        SafeFile file(path("a"), SafeFile::Existing::Keep);
        file.write("mine");
        // Another writer takes the name after writing has begun, so the refusal can only come at
        // commit, and that writer's content survives.
        write(path("a"), "theirs");
        EXPECT_THROW(file.commit(), EFileExists);
    }
    EXPECT_EQ(read(path("a")), "theirs");
    EXPECT_EQ(entries(), QStringList{"a"});
}

TEST_F(SafeFileTest, KeepRefusesEvenALinkThatNamesNothing) {
    // A dangling symlink still counts as taken, and the refusal already comes from the
    // constructor.
    ASSERT_TRUE(QFile::link(path("nowhere"), path("a")));
    EXPECT_THROW(SafeFile(path("a"), SafeFile::Existing::Keep), EFileExists);
    EXPECT_EQ(entries(), QStringList{"a"});
}

} // namespace

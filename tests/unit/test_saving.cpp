/*
 * Drives TForm1's automatic mode and SAVE button from a fixture. The fixture points SaveDir at a
 * temporary folder and records each message box as "caption|text" instead of showing it. tick()
 * calls the timer handler directly. Each test then checks the .jpg files written, the number box,
 * the clipboard and the timer state.
 */
#include "platform/Application.h"
#include "qt_printers.h"
#include "ui/Unit1.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The window with automatic mode pointed at a temporary folder, and the boxes it would show.
class Saving : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<TForm1>();
        form->SaveDir = dir.path();
        // The hook captures this fixture, so TearDown must remove it before the vector goes away.
        Application::instance()->setMessageBoxHook(
            [this](const QString& text, const QString& caption, QMessageBox::Icon) {
                boxes.push_back(caption + u'|' + text);
            });
    }
    void TearDown() override {
        Application::instance()->setMessageBoxHook({});
        QGuiApplication::clipboard()->clear();
    }

    static void copyPicture() {
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    static void copyText() { QGuiApplication::clipboard()->setText(QStringLiteral("words")); }
    void tick() {
        // The timer is enabled first because a successful tick leaves it enabled. The call goes
        // through guarded, as the window's own connections do, so a failing tick ends in a
        // recorded box.
        form->Timer1->setEnabled(true);
        guarded([this] { form->Timer1Timer(form->Timer1); });
    }
    // Only .jpg files are counted, sorted by name, so the empty files made by touch count as taken
    // names.
    QStringList files() const { return QDir(dir.path()).entryList({"*.jpg"}, QDir::Files, QDir::Name); }
    bool offersPicture() const {
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        return offered && offered->hasFormat(QStringLiteral("image/png"));
    }

    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    std::vector<QString> boxes;
};

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(Saving, ATickWritesTheNextFreeNumberAndEmptiesTheClipboard) {
    // The number box starts at "1". vyx1 and vyx2 are taken, so the tick writes vyx3 and the box
    // then shows 4.
    touch(dir.filePath("vyx1.jpg"));
    touch(dir.filePath("vyx2.jpg"));
    copyPicture();
    tick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(files(), (QStringList{"vyx1.jpg", "vyx2.jpg", "vyx3.jpg"}));
    // A size of 0 shows that the touched vyx1.jpg was skipped and not overwritten.
    EXPECT_EQ(QFileInfo(dir.filePath("vyx1.jpg")).size(), 0); // never replaced
    EXPECT_EQ(form->Edit1->text(), "4");
    EXPECT_FALSE(offersPicture());
    EXPECT_TRUE(form->Timer1->enabled());
    EXPECT_FALSE(form->Image1.hasPicture());
    EXPECT_FALSE(form->Image2.hasPicture());
}

TEST_F(Saving, ATickWithTextAloneDoesNothing) {
    // Text without a picture makes Timer1Timer return before staging, so the number and the
    // clipboard stay as they were.
    copyText();
    tick();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(form->Edit1->text(), "1");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "words");
}

TEST_F(Saving, AFailedTickPausesWithThePictureAndNumberKept) {
    // The folder does not exist, so the save throws. The throw leaves Timer1Timer before it clears
    // the clipboard or re-enables the timer.
    form->SaveDir = dir.filePath("gone");
    copyPicture();
    tick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              QStringLiteral("VYX|ファイル %1/vyx1.jpg を作成できません.").arg(dir.filePath("gone")));
    EXPECT_FALSE(form->Timer1->enabled());
    EXPECT_EQ(form->Edit1->text(), "1");
    EXPECT_TRUE(offersPicture());

    form->SaveDir = dir.path();
    // The label is set to "ON" first to show that Button3Click decides by the timer's state, not
    // by its text: the stopped timer is started.
    form->Button3->setText("ON");
    form->Button3->click(); // one press resumes
    EXPECT_TRUE(form->Timer1->enabled());
    EXPECT_EQ(form->Button3->text(), "ON");
    tick();
    EXPECT_EQ(files(), QStringList{"vyx1.jpg"});
}

TEST_F(Saving, TheNumberStopsAtTheLargest32BitNumber) {
    // After 2147483647, nextNumberText gives nothing, so the box keeps the same number. The second
    // tick finds that name taken with no next number and fails.
    form->Edit1->setText("2147483647");
    copyPicture();
    tick();
    EXPECT_EQ(files(), QStringList{"vyx2147483647.jpg"});
    EXPECT_EQ(form->Edit1->text(), "2147483647");

    copyPicture();
    tick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              QStringLiteral("VYX|ファイル %1/vyx2147483647.jpg は既に存在します.").arg(dir.path()));
    EXPECT_EQ(form->Edit1->text(), "2147483647");
    EXPECT_TRUE(offersPicture());
}

TEST_F(Saving, SaveRefusesTextAndAnEmptyClipboardWithTheWarning) {
    // SAVE refuses text and an empty clipboard alike, with one warning each and no dialog.
    const QString warning = QStringLiteral("TYPE ERROR|画像データをクリップボードにコピーしてください  ");
    copyText();
    form->Button1->click();
    QGuiApplication::clipboard()->clear();
    form->Button1->click();
    EXPECT_EQ(boxes, (std::vector<QString>{warning, warning}));
    EXPECT_TRUE(files().isEmpty());
}

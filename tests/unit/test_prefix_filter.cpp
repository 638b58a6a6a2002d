/*
 * Checks the filename-prefix box Edit2 of TForm1 against a table. Each case sets the starting
 * text, puts the caret at the end, loads the clipboard, sends keys, and compares the result. Typed
 * backslash, slash, asterisk, full stop, colon, plus and hash are dropped, including the keypad
 * full stop. Other characters pass through. Pasted text goes in unfiltered and is only cut to the
 * 8-character limit.
 */
#include "ui/Unit1.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Case {
    const char* name;
    QString before;
    QString clipboard;
    // Sends the keys for one case to the box.
    std::function<void(QLineEdit*)> keys;
    QString after;
};

void typed(QLineEdit* box, const QString& text) {
    QTest::keyClicks(box, text);
}

} // namespace

TEST(PrefixFilter, DropsTheSevenTypedCharactersAndTakesPastedTextWhole) {
    // The form is never shown, so keys go straight to the line edit without window focus.
    auto form = std::make_unique<TForm1>();
    QLineEdit* box = form->Edit2;
    const QList<Case> cases = {
        {"full stop between letters", "", "", [](QLineEdit* b) { typed(b, "a.b"); }, "ab"},
        {"all seven refused", "", "", [](QLineEdit* b) { typed(b, "\\/*.:+#"); }, ""},
        {"other characters files may not hold", "", "", [](QLineEdit* b) { typed(b, "?\"<>|"); }, "?\"<>|"},
        {"letters, digits, space and dash", "", "", [](QLineEdit* b) { typed(b, "Ab1 -_"); }, "Ab1 -_"},
        {"keypad full stop", "", "",
         [](QLineEdit* b) { QTest::keyClick(b, Qt::Key_Period, Qt::KeypadModifier); }, ""},
        {"ninth character", "", "", [](QLineEdit* b) { typed(b, "abcdefghi"); }, "abcdefgh"},
        {"backspace", "vyx", "",
         [](QLineEdit* b) {
             QTest::keyClick(b, Qt::Key_End);
             QTest::keyClick(b, Qt::Key_Backspace);
         },
         "vy"},
        {"paste with Ctrl+V", "p", "a.b/c",
         [](QLineEdit* b) { QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier); }, "pa.b/c"},
        {"paste with Shift+Insert", "", "x:y#z",
         [](QLineEdit* b) { QTest::keyClick(b, Qt::Key_Insert, Qt::ShiftModifier); }, "x:y#z"},
        {"paste beyond the limit", "", "123456789",
         [](QLineEdit* b) { QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier); }, "12345678"},
        {"cut", "vyx", "",
         [](QLineEdit* b) {
             // Selects all the text first, so the cut takes the whole "vyx".
             QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(b, Qt::Key_X, Qt::ControlModifier);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setText(c.before);
        // Moves the caret to the end without selecting, so typing and pasting append to the
        // starting text.
        box->end(false);
        // Set for every case, so a paste never sees text left over from an earlier case.
        QGuiApplication::clipboard()->setText(c.clipboard);
        c.keys(box);
        EXPECT_EQ(box->text().toStdString(), c.after.toStdString());
    }
    // The last case cut "vyx", so the clipboard must now hold it.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "vyx"); // the cut text
}

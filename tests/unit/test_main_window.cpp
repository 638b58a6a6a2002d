/*
 * Checks the main form TForm1 as a user first meets it: its window flags, control geometry, texts
 * and starting values, the tab order, how slider keys move the value and the label it drives, and
 * what the buttons do. The fixture builds and shows a fresh form for every test and waits until it
 * is exposed, so focus, visibility and key checks act on a real on-screen window. The unique_ptr
 * destroys the form after each test, so a changed slider value or a disconnected signal never
 * carries into the next test.
 */
#include "ui/Unit1.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Shared fixture; tests reach the form's controls through its public members.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        form->show();
        // An ASSERT inside SetUp aborts the test body when the window never appears, instead of
        // letting later checks fail on an unexposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(MainWindow, StartsWithTheStoredLayoutAndState) {
    // The global Form1 must point at the instance just built here, not at some other form.
    EXPECT_EQ(Form1, form.get());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VYX v1.3"));
    EXPECT_EQ(form->size(), QSize(244, 116));
    // Equal minimum and maximum sizes leave the user no way to resize the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()); // fixed size
    // Of the title-bar buttons, only minimize is expected.
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Label4's expected text is read from the widget itself, so for it only geometry, enabled
    // state and visibility are really checked. Edit1 is the one disabled control.
    const struct {
        QWidget* widget;
        QRect geometry;
        QString text;
        bool enabled;
    } controls[] = {
        {form->Button1, {11, 4, 81, 25}, "SAVE", true},
        {form->TrackBar1, {0, 32, 241, 17}, "", true},
        {form->Button2, {175, 4, 57, 25}, "EXIT", true},
        {form->Edit1, {104, 78, 32, 20}, "1", false},
        {form->Button3, {89, 46, 43, 19}, "OFF", true},
        {form->Edit2, {48, 78, 57, 20}, "vyx", true},
        {form->Button4, {14, 78, 32, 20}, "CD", true},
        {form->GroupBox1, {8, 48, 137, 65}, " Automatic ", true},
        {form->Label1, {185, 70, 16, 15}, "80", true},
        {form->Label2, {161, 54, 70, 12}, "Image Quality", true},
        {form->Label3, {114, 50, 17, 12}, ".jpg", true},
        {form->Label5, {48, 18, 74, 12}, "Next Filename", true},
        {form->Label4, {184, 99, 52, 12}, form->Label4->text(), true},
    };
    for (const auto& c : controls) {
        // Tags each failure with class and text, for example "QPushButton SAVE", so the failing
        // control can be told apart.
        const QString name = c.widget->metaObject()->className() + (u' ' + c.text);
        if (qobject_cast<QLabel*>(c.widget)) {
            // Labels fit their text in the stand-in face: stored corner, at least the stored size.
            EXPECT_EQ(c.widget->pos(), c.geometry.topLeft()) << name.toStdString();
            EXPECT_TRUE(c.widget->width() >= c.geometry.width() && c.widget->height() >= c.geometry.height())
                << name.toStdString();
        } else {
            EXPECT_EQ(c.widget->geometry(), c.geometry) << name.toStdString();
        }
        EXPECT_EQ(c.widget->isEnabled(), c.enabled) << name.toStdString();
        EXPECT_TRUE(c.widget->isVisible()) << name.toStdString();
        // Each widget type keeps its text in a different property. TrackBar1 matches none of the
        // casts, so its text stays empty and compares equal to "".
        QString text;
        if (auto* b = qobject_cast<QPushButton*>(c.widget))
            text = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(c.widget))
            text = e->text();
        else if (auto* l = qobject_cast<QLabel*>(c.widget))
            text = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(c.widget))
            text = g->title();
        EXPECT_EQ(text, c.text) << name.toStdString();
    }
    // Label3 and Label5 are children of the group box, so their stored positions are relative to
    // it. Label5 at (48, 18) sits at (56, 66) on the form.
    EXPECT_EQ(form->Label3->parentWidget(), form->GroupBox1);
    EXPECT_EQ(form->Label5->parentWidget(), form->GroupBox1);
    // Button3 overlaps the group box's area (x 8 to 145, y 48 to 113) but is a child of the form,
    // so its geometry is in form coordinates.
    EXPECT_EQ(form->Button3->parentWidget(), form.get());

    // The slider starts at 80, which matches Label1's "80" above.
    EXPECT_EQ(form->TrackBar1->minimum(), 1);
    EXPECT_EQ(form->TrackBar1->maximum(), 100);
    EXPECT_EQ(form->TrackBar1->value(), 80);
    EXPECT_EQ(form->Edit2->maxLength(), 8);
    EXPECT_FALSE(form->Timer1->enabled());
    EXPECT_EQ(form->Timer1->interval(), 500);
    EXPECT_TRUE(form->SaveDir.isEmpty());
    EXPECT_EQ(form->Image1.width(), 75);
    EXPECT_EQ(form->Image1.height(), 89);
    EXPECT_EQ(form->Image2.width(), 150);
    EXPECT_EQ(form->Image2.height(), 105);
    EXPECT_EQ(form->font().pixelSize(), 12);
    EXPECT_EQ(form->Label1->font().pixelSize(), 15);
    EXPECT_TRUE(form->font().families().contains(QStringLiteral("ＭＳ Ｐゴシック")));
}

// Edit1 is disabled, so it is left out of the tab chain. After Button4 the cycle wraps back to
// Button1.
TEST_F(MainWindow, FocusStartsOnSaveAndTabSkipsTheNumberBox) {
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);
    const QWidget* expected[] = {form->TrackBar1, form->Button2, form->Button3,
                                 form->Edit2,     form->Button4, form->Button1};
    for (const QWidget* next : expected) {
        // Tab goes to whichever widget holds focus right now, so every step starts from where the
        // previous one left off.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
}

// From 80, the arrow keys jump straight to an end (Right and Down to 100, Left and Up to 1), the
// page keys move by 2 with PageDown raising the value to 82, and Home and End reach 1 and 100.
TEST_F(MainWindow, SliderKeysFromEightyAndTheLabel) {
    const struct {
        Qt::Key key;
        int value;
    } cases[] = {
        {Qt::Key_Right, 100},   {Qt::Key_Down, 100},  {Qt::Key_Left, 1}, {Qt::Key_Up, 1},
        {Qt::Key_PageDown, 82}, {Qt::Key_PageUp, 78}, {Qt::Key_Home, 1}, {Qt::Key_End, 100},
    };
    const int labelLeft = form->Label1->x();
    for (const auto& c : cases) {
        // Each key is measured from the same starting value of 80.
        form->TrackBar1->setValue(80);
        QTest::keyClick(form->TrackBar1, c.key);
        EXPECT_EQ(form->TrackBar1->value(), c.value) << c.key;
        EXPECT_EQ(form->Label1->text(), QString::number(c.value)) << c.key;
        // Label1's left edge stays put as its text grows or shrinks, for example from "80" to
        // "100" or "1".
        EXPECT_EQ(form->Label1->x(), labelLeft) << c.key;
    }
    form->TrackBar1->setValue(100);
    // At 100, the label must be wide enough to show all three digits.
    EXPECT_GE(form->Label1->width(), form->Label1->fontMetrics().horizontalAdvance(QStringLiteral("100")));
}

TEST_F(MainWindow, EnterAndSpaceClickTheFocusedButton) {
    int clicks = 0;
    QObject::connect(form->Button2, &QPushButton::clicked, [&] { ++clicks; });
    // Removes Button2's connections to the form's slots, so the exit handler cannot close the
    // window mid-test. The lambda was connected with Button2 as its context, so it stays
    // connected.
    QObject::disconnect(form->Button2, &QPushButton::clicked, form.get(), nullptr);
    form->Button2->setFocus();
    QTest::keyClick(form->Button2, Qt::Key_Return);
    QTest::keyClick(form->Button2, Qt::Key_Space);
    // Return and Space each give one click.
    EXPECT_EQ(clicks, 2);
}

// Clicking EXIT hides the form.
TEST_F(MainWindow, ExitClosesTheWindow) {
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

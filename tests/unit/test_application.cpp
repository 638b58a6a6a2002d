/*
 * Tests how the Application turns errors into message boxes: the full stop errorBoxText adds,
 * guarded() calls that show a box and let later calls run, and execute() returning zero on every
 * path. BoxRecorder puts a hook on the single Application for its lifetime, so boxes are recorded
 * instead of shown and each test sees only its own.
 */
#include "platform/Application.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Box {
    QString text, caption;
    QMessageBox::Icon icon;
};

// Records the boxes that the application would show.
class BoxRecorder {
public:
    BoxRecorder() {
        Application::instance()->setMessageBoxHook(
            [this](const QString& text, const QString& caption, QMessageBox::Icon icon) {
                boxes.push_back({text, caption, icon});
            });
    }
    // Removes the hook so that no later box reaches a recorder that is gone.
    ~BoxRecorder() { Application::instance()->setMessageBoxHook({}); }
    std::vector<Box> boxes;
};

} // namespace

// A full stop is added only when the last character compares above '.': '/' is one code above it
// and gets one, while ',' and a space sort below it and do not.
TEST(ErrorBoxText, AppendsAFullStopAfterCharactersThatSortAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"disk full", "disk full."},
        {"already ends.", "already ends."},
        {"ends in a comma,", "ends in a comma,"}, // "," sorts before "."
        {"ends in a slash/", "ends in a slash/."},
        {"ends in a space ", "ends in a space "},
        {"ファイル x を作成できません", "ファイル x を作成できません."},
        {"全角。", "全角。."}, // a multi-byte character always sorts after "."
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

TEST(ApplicationGuard, ShowsTheErrorBoxAndGoesOn) {
    BoxRecorder recorder;
    bool after = false;
    guarded([] { throw EFCreateError(QStringLiteral("/nowhere/vyx1.jpg")); });
    guarded([] { throw EAbort(); });
    guarded([] { throw 42; });
    guarded([&] { after = true; });

    // Four calls give two boxes: the create error's message with a full stop, and one with empty
    // text; the caption is the title main sets.
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("ファイル /nowhere/vyx1.jpg を作成できません."));
    EXPECT_EQ(recorder.boxes[0].caption, QStringLiteral("VYX"));
    EXPECT_EQ(recorder.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(recorder.boxes[1].text, QString());
    EXPECT_TRUE(after);
}

TEST(ApplicationExecute, BothErrorPathsShowOneBoxAndReturnZero) {
    const struct {
        const char* name;
        std::function<void()> steps;
        QString shown;
    } cases[] = {
        {"Exception", [] { throw Exception(QStringLiteral("cannot build the window")); },
         QStringLiteral("cannot build the window.")},
        {"other object", [] { throw std::string("not an Exception"); }, QString()},
        {"std::exception", [] { throw std::runtime_error("runtime"); }, QString()},
    };
    for (const auto& c : cases) {
        BoxRecorder recorder;
        // Every throw, Exception or not, gives exactly one box and a zero result, but only an
        // Exception's message is shown.
        EXPECT_EQ(Application::instance()->execute(c.steps), 0) << c.name;
        ASSERT_EQ(recorder.boxes.size(), 1u) << c.name;
        EXPECT_EQ(recorder.boxes[0].text, c.shown) << c.name;
        EXPECT_EQ(recorder.boxes[0].caption, QStringLiteral("VYX")) << c.name;
    }
    BoxRecorder recorder;
    EXPECT_EQ(Application::instance()->execute([] {}), 0);
    EXPECT_TRUE(recorder.boxes.empty());
}

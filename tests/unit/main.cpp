/*
 * Runs every unit test under Qt's offscreen platform inside one Application titled VYX.
 */
#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    app.setTitle(QStringLiteral("VYX"));
    return RUN_ALL_TESTS();
}

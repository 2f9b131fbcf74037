/*
 * Runs the GoogleTest cases under one application object; the platform is set first because Qt
 * reads it during construction.
 */
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "app/guarded_application.h"

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    kb::app::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

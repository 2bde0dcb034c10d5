// The main of the widget tests written with gtest: the one QApplication of
// the program lives on main's stack, so that it ends before the libraries'
// own statics do (the browser engine's exit routine needs that, and so does
// a folder model's helper thread).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The web panels' engine shares the window's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Every suite runs inside a QApplication on the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>
#include <thread>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // ThreadSanitizer starts a thread of its own beside the first one the
    // process starts; started now, it is there before a test counts threads.
    std::thread([] {}).join();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#pragma once
// The program from start to end: single-instance guard, main window, signals,
// event loop. main() runs it as it is; the test build of the program runs it
// with hooks of its own.
#include <functional>

class QApplication;
class TfrmMainCuelark;

struct TProgramHooks {
    // Right after the application object exists, before anything is shown.
    std::function<void(QApplication&)> applicationCreated;
    // Once the main window started up and is shown.
    std::function<void(TfrmMainCuelark&)> windowShown;
};

// Runs the program; returns its exit code.
int CuelarkMain(int argc, char** argv, const TProgramHooks& hooks = {});

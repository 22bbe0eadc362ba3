#pragma once
// The error box of the bus routines, kept behind a plain function so that the
// packet code includes no widget headers. The box itself goes through
// platform/Messages, whose handler tests and fuzz targets replace.
#include <string>

// Shows an error box (error icon, one OK button) with the given text.
void ShowBusError(const std::string& text);

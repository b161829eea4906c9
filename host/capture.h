// Captures of the last graphics frame: the same PNG as a window screenshot (an indexed PNG
// for 8-bit modes whose palette is the DAC expanded as (v << 2) | (v >> 4) and whose
// indices are display memory, RGB for the 16-bit mode, a pHYs chunk for mode 13h's pixel
// shape), written to a temporary file renamed into place.
#pragma once

#include <span>
#include <string>

#include "host/host.h"
#include "image/png.h"
#include "platform/machine.h"

namespace host {

// False with a one-line reason when the write fails or the frame is text, not graphics.
// `texts` go into tEXt chunks (the walk's camera).
bool writeCapture(const machine::ScanOut& frame, const std::string& path, std::string* error,
                  std::span<const image::PngText> texts = {});

// Where a headless run without --capture writes its picture: NAME.png in --capture-dir
// (else the working directory); empty with --record, whose recording is the run's output.
std::string headlessCapturePath(const Options& options);

// Writes machine::lastGraphicsFrame() to path and says on standard error what became of it.
// Returns the exit code: 0 when written, 1 when not.
int captureLastFrame(const std::string& path, std::span<const image::PngText> texts = {});

}  // namespace host

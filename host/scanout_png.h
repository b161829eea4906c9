// Screenshots of what the screen shows, in the format of a capture: an indexed PNG for
// the 8-bit modes (the DAC as its palette, display memory as its indices), RGB for the
// 16-bit mode and for text mode (drawn as the window shows it), at the native resolution.
#pragma once

#include <span>
#include <string>

#include "image/png.h"
#include "platform/machine.h"

namespace host {

// The pixel shape a 4:3 tube gave a 16:10 mode (320 x 200, 640 x 400): 5 wide to 6 tall
// (4 / 320 : 3 / 200, and 4 / 640 : 3 / 400). The other graphics modes are shown with square
// pixels, 1:1. Text mode gets no pHYs chunk.
image::PixelAspect screenshotAspect(const machine::ScanOut& scan);

// False with *error, errno kept (EEXIST: Existing::keep and the name is taken).
// `texts` go into tEXt chunks (the walk's camera).
bool writeScreenshot(const machine::ScanOut& scan, const std::string& path, std::string* error,
                     image::Existing existing = image::Existing::replace,
                     std::span<const image::PngText> texts = {});

// The first of NAME0000.png .. NAME9999.png (NAME: programName(); another extension for
// recordings) that does not exist in `directory`; empty when all do.
std::string nextScreenshotName(const std::string& directory, const std::string& extension = ".png");

// Writes the screenshot under the first of those names still free when it is complete, never
// replacing a file (one made meanwhile by another program is skipped); *name is where it
// went. False with *error.
bool writeNextScreenshot(const machine::ScanOut& scan, const std::string& directory,
                         std::string* name, std::string* error,
                         std::span<const image::PngText> texts = {});

}  // namespace host

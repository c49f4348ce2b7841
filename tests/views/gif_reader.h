// SPDX-License-Identifier: MIT
// Decodes an animated GIF of the glass back into what a player shows: the picture after each
// image of the file, with the image's delay.
#pragma once

#include <string>
#include <vector>

#include "glass.h"

namespace viewstest {

struct ShownImage {
    boardsim::GlassImage picture;  // the whole screen after this image was drawn
    int delayCs = 0;
    unsigned left = 0, top = 0, width = 0, height = 0;
};

// False with error filled when the file is not a 128 x 128 GIF this can read.
bool readGif(const std::string& path, std::vector<ShownImage>& images, std::string& error);

// The pictures that stand on screen for some time (a delay above zero), in order.
std::vector<ShownImage> shownFrames(const std::vector<ShownImage>& images);

}  // namespace viewstest

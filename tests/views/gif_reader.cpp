// SPDX-License-Identifier: MIT
#include "gif_reader.h"

#include <gif_lib.h>

#include <memory>

namespace viewstest {

bool readGif(const std::string& path, std::vector<ShownImage>& images, std::string& error) {
    int gifError = 0;
    // Closes the file on every return below. The deleter discards the close error, and unique_ptr
    // doesn't call it for a null pointer, so a failed open needs no cleanup.
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(
        DGifOpenFileName(path.c_str(), &gifError), [](GifFileType* file) {
            int ignored = 0;
            DGifCloseFile(file, &ignored);
        });
    if (!gif) {
        error = path + ": " + GifErrorString(gifError);
        return false;
    }
    if (DGifSlurp(gif.get()) == GIF_ERROR) {
        error = path + ": " + GifErrorString(gif->Error);
        return false;
    }
    // The canvas has a fixed 128 x 128 pixels and is indexed with the file's width below, so other
    // sizes must be turned away first.
    if (gif->SWidth != static_cast<int>(boardsim::kGlassWidth) ||
        gif->SHeight != static_cast<int>(boardsim::kGlassHeight)) {
        error = path + ": not 128 x 128";
        return false;
    }
    // Lives across the loop: each image is painted over what the earlier ones left, which is how
    // an image holding only a changed rectangle becomes a whole picture.
    boardsim::GlassImage canvas{};
    images.clear();
    for (int index = 0; index < gif->ImageCount; ++index) {
        const SavedImage& image = gif->SavedImages[index];
        const GifImageDesc& desc = image.ImageDesc;
        // An image's own colour map takes precedence over the map of the file.
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        // Together with the size check this keeps every pixel written below inside the canvas.
        if (map == nullptr || desc.Left < 0 || desc.Top < 0 ||
            desc.Left + desc.Width > gif->SWidth || desc.Top + desc.Height > gif->SHeight) {
            error = path + ": image " + std::to_string(index) + " has no colours or lies outside";
            return false;
        }
        // Without a graphics control block giflib reports a delay of 0 and -1 as the transparent
        // colour, which no raster byte can equal.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif.get(), index, &control);
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int colourIndex = image.RasterBits[y * desc.Width + x];
                // A transparent pixel keeps what is already on the canvas. It is tested before the
                // map's size because its index is never looked up.
                if (colourIndex == control.TransparentColor) {
                    continue;
                }
                if (colourIndex >= map->ColorCount) {
                    error = path + ": colour index outside the map";
                    return false;
                }
                const GifColorType colour = map->Colors[colourIndex];
                // Rows are counted in screen widths, not image widths: the first pixel of an image
                // at left 40, top 50 goes to 50 * 128 + 40 = 6440.
                canvas.pixels[static_cast<std::size_t>((desc.Top + y) * gif->SWidth + desc.Left +
                                                       x)] = {colour.Red, colour.Green,
                                                              colour.Blue};
            }
        }
        images.push_back({canvas, control.DelayTime, static_cast<unsigned>(desc.Left),
                          static_cast<unsigned>(desc.Top), static_cast<unsigned>(desc.Width),
                          static_cast<unsigned>(desc.Height)});
    }
    return true;
}

std::vector<ShownImage> shownFrames(const std::vector<ShownImage>& images) {
    std::vector<ShownImage> frames;
    for (const ShownImage& image : images) {
        // An image without delay is only a step towards the next one, and the next picture already
        // contains what it painted.
        if (image.delayCs > 0) {
            frames.push_back(image);
        }
    }
    return frames;
}

}  // namespace viewstest

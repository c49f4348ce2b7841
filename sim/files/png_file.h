// SPDX-License-Identifier: MIT
// Pictures of the glass as PNG files: the run's snapshots, and the tools and tests that read
// them back.
#pragma once

#include <cstdio>
#include <string>

#include "glass.h"
#include "output_file.h"

namespace boardsim {

// 8-bit RGB PNG through libpng, written as an output (see output_file.h). Returns false and
// fills error ("\"PATH\": why", the path quoted) when the file cannot be written.
bool writePng(const std::string& path, const GlassImage& image, std::string& error,
              OutputNaming naming = OutputNaming::ByUser);
// The same PNG written to an open stream (standard output, say), flushed. False with why filled
// (the system's reason) when it could not be written.
bool writePngTo(std::FILE* stream, const GlassImage& image, std::string& why);
// Reads an 8-bit RGB (or RGBA) PNG of 128 x 128 back, for tests and tools.
bool readPng(const std::string& path, GlassImage& image, std::string& error);

}  // namespace boardsim

// SPDX-License-Identifier: MIT
// The window under a virtual X display: keys held with xdotool light their boxes, the glass in
// the window is the snapshot enlarged, and closing the window ends the run with status 0.
#include <gtest/gtest.h>

#include <cstdlib>

#include "board_layout.h"
#include "child_process.h"
#include "file_text.h"
#include "run_files.h"
#include "view.h"
#include "x_display.h"

namespace viewstest {
namespace {

using testsupport::fileText;

using namespace std::chrono_literals;
using boardsim::GlassImage;

constexpr auto kStartTimeout = 60s;
constexpr auto kShowTimeout = 10s;
constexpr const char* kTitle = "boardsim";
// Inside the K1 box of the key map, on the glass.
constexpr unsigned kK1BoxU = 106, kK1BoxV = 49;

// The glass as the window shows it, scaled down; false if any enlarged pixel is not one colour.
bool glassOf(const Screenshot& shot, const boardsim::BoardLayout& layout, GlassImage& glass) {
    const int scale = layout.scale;
    if (shot.width < layout.glass.x + layout.glass.width ||
        shot.height < layout.glass.y + layout.glass.height) {
        return false;
    }
    for (unsigned v = 0; v < boardsim::kGlassHeight; ++v) {
        for (unsigned u = 0; u < boardsim::kGlassWidth; ++u) {
            const int x = layout.glass.x + static_cast<int>(u) * scale;
            const int y = layout.glass.y + static_cast<int>(v) * scale;
            const uint32_t colour = shot.at(x, y);
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    if (shot.at(x + dx, y + dy) != colour) {
                        return false;
                    }
                }
            }
            glass.pixels[v * boardsim::kGlassWidth + u] = {static_cast<uint8_t>(colour >> 16),
                                                           static_cast<uint8_t>(colour >> 8),
                                                           static_cast<uint8_t>(colour)};
        }
    }
    return true;
}

// Whether the drawn key of an input is lit: its face (inside the edge, off the label).
bool keyLit(const Screenshot& shot, const boardsim::BoardLayout& layout, std::size_t input) {
    const boardsim::Box& key = layout.inputs[input];
    return shot.at(key.x + 6, key.y + 6) == 0xFFC400;
}

std::string withoutLeakCheck() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return (given != nullptr && *given != '\0' ? std::string(given) + ":" : "") + "detect_leaks=0";
}

TEST(WindowView, HeldKeysLightAndTheGlassIsTheSnapshotEnlarged) {
    if (!BOARDSIM_HAS_WINDOW) {
        GTEST_SKIP() << "this build has no window: SDL2 (libsdl2-dev) was not found";
    }
    if (!onPath("Xvfb") || !onPath("xdotool")) {
        GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb, xdotool)";
    }
    VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;

    const auto folder = freshFolder("window");
    const auto out = folder / "out";
    ChildOptions options;
    options.argv = {LCD_DEMO_SIM};
    options.folder = LCD_SOURCE_DIR;
    options.env = {{"DISPLAY", display.name()},
                   {"BOARDSIM_VIEW", "window"},
                   {"BOARDSIM_KEYS", ""},
                   {"BOARDSIM_OUT", out.string()},
                   // SDL and the X and D-Bus libraries under it keep memory to the end; leaks
                   // of the simulator's own are found by the other tests of a sanitizer build.
                   {"ASAN_OPTIONS", withoutLeakCheck()}};
    options.stdoutPath = (folder / "stdout.txt").string();
    options.stderrPath = (folder / "stderr.txt").string();
    Child run;
    ASSERT_TRUE(run.start(options, error)) << error;
    const auto stderrText = [&] { return fileText(options.stderrPath); };

    ASSERT_TRUE(eventually(kStartTimeout,
                           [&] { return snapshot(out, "key-map").has_value() || !run.running(); }));
    ASSERT_TRUE(run.running()) << stderrText();
    const GlassImage keyMap = *snapshot(out, "key-map");
    unsigned long window = 0;
    ASSERT_TRUE(
        eventually(kShowTimeout, [&] { return (window = display.findWindow(kTitle)) != 0; }));

    const boardsim::BoardLayout layout = boardsim::layoutFor(boardsim::kDefaultGlassScale);
    Screenshot shot;
    GlassImage shown;
    const auto showing = [&](const std::function<bool()>& condition) {
        return eventually(kShowTimeout, [&] {
            return display.screenshot(window, shot) && glassOf(shot, layout, shown) && condition();
        });
    };
    EXPECT_TRUE(showing([&] { return shown == keyMap; })) << describeDifference(shown, keyMap);

    // Hold K1 with the keyboard: its box on the glass turns blue and its drawn key lights.
    const std::string xdotool = "DISPLAY=" + display.name() + " xdotool ";
    int status = 0;
    commandOutput(xdotool + "mousemove --window " + std::to_string(window) +
                      " 5 5 windowfocus --sync " + std::to_string(window) + " keydown 1",
                  status);
    ASSERT_EQ(status, 0);
    const std::size_t k1 = boardsim::inputIndex("K1");
    EXPECT_TRUE(showing([&] {
        return shown.at(kK1BoxU, kK1BoxV) == boardsim::Rgb888{0, 0, 255} &&
               keyLit(shot, layout, k1);
    }));
    commandOutput(xdotool + "keyup 1", status);
    EXPECT_TRUE(showing([&] { return shown == keyMap && !keyLit(shot, layout, k1); }))
        << describeDifference(shown, keyMap);

    // The mouse on the drawn K3 holds it too.
    const boardsim::Box& k3 = layout.inputs[boardsim::inputIndex("K3")];
    commandOutput(xdotool + "mousemove --window " + std::to_string(window) + " " +
                      std::to_string(k3.x + k3.width / 2) + " " +
                      std::to_string(k3.y + k3.height / 2) + " mousedown 1",
                  status);
    EXPECT_TRUE(showing(
        [&] { return keyLit(shot, layout, boardsim::inputIndex("K3")) && !(shown == keyMap); }));
    commandOutput(xdotool + "mouseup 1", status);
    EXPECT_TRUE(showing([&] { return shown == keyMap; })) << describeDifference(shown, keyMap);

    // Closing the window ends the run as Ctrl-C would: status 0, the final snapshot taken.
    display.askToClose(window);
    EXPECT_EQ(run.wait(kShowTimeout), 0) << stderrText();
    const auto final = snapshot(out, "final");
    ASSERT_TRUE(final.has_value());
    EXPECT_EQ(*final, shown) << describeDifference(shown, *final);
    EXPECT_EQ(stderrText(), "");
    EXPECT_TRUE(std::filesystem::exists(out / "report.txt"));
}

}  // namespace
}  // namespace viewstest

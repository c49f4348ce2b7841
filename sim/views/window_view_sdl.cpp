// SPDX-License-Identifier: MIT
// The window: the glass enlarged inside a drawing of the board, through SDL2.
#include <SDL.h>

#include <array>

#include "board_layout.h"
#include "view.h"

namespace boardsim {

namespace {

// Shows the simulated glass in an SDL window and turns keyboard and mouse events into held board
// inputs. openWindowView starts SDL, picks a scale that fits the screen and hands the window,
// renderer and texture to a WindowView, which owns them from then on. Each refresh drains the
// event queue into the held and closed state, repaints the whole board and returns that state to
// the caller. One layout, computed at opening, serves both the drawing and the mouse hit test, so
// a key is clicked where it is drawn.
constexpr std::chrono::milliseconds kRefreshInterval{16};
constexpr const char* kTitle = "boardsim: 1.44-inch LCD board";

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kBoard{22, 60, 110};
constexpr Colour kBezel{12, 12, 14};
constexpr Colour kKey{58, 58, 66};
constexpr Colour kKeyEdge{120, 120, 132};
constexpr Colour kKeyLit{255, 196, 0};
constexpr Colour kLabel{235, 235, 235};
constexpr Colour kLabelLit{20, 20, 20};
// Window pixels per glyph dot. It does not follow the glass scale, so labels keep their size in a
// smaller layout.
constexpr int kLabelDot = 3;

// SDL's codes of the keyboard keys (the main block's and the keypad's).
struct KeyCode {
    SDL_Keycode code;
    KeyboardKey key;
};
constexpr std::array<KeyCode, 13> kKeyCodes{{
    {SDLK_UP, KeyboardKey::Up},
    {SDLK_DOWN, KeyboardKey::Down},
    {SDLK_LEFT, KeyboardKey::Left},
    {SDLK_RIGHT, KeyboardKey::Right},
    {SDLK_RETURN, KeyboardKey::Enter},
    {SDLK_KP_ENTER, KeyboardKey::Enter},
    {SDLK_RETURN2, KeyboardKey::Enter},
    {SDLK_1, KeyboardKey::Digit1},
    {SDLK_2, KeyboardKey::Digit2},
    {SDLK_3, KeyboardKey::Digit3},
    {SDLK_KP_1, KeyboardKey::Digit1},
    {SDLK_KP_2, KeyboardKey::Digit2},
    {SDLK_KP_3, KeyboardKey::Digit3},
}};

// Codes outside the table give nullopt, which takeEvents ignores.
std::optional<std::size_t> inputOfCode(SDL_Keycode code) {
    for (const KeyCode& entry : kKeyCodes) {
        if (entry.code == code) {
            return inputFor(entry.key);
        }
    }
    return std::nullopt;
}

// SDL_GetError describes the latest failure, so this text has to be built before cleanup calls
// that could replace it.
std::string sdlError(std::string_view what) {
    return "BOARDSIM_VIEW=window: " + std::string(what) + ": " + SDL_GetError();
}

class WindowView final : public LiveView {
  public:
    WindowView(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture,
               const BoardLayout& layout)
        : window_(window), renderer_(renderer), texture_(texture), layout_(layout) {}
    // A copy would destroy the same three SDL objects a second time.
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;
    // Children go before parents: destroying the renderer also frees its textures, so the texture
    // must be gone by then, and SDL itself shuts down last.
    ~WindowView() override {
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    std::chrono::milliseconds refreshInterval() const override { return kRefreshInterval; }

    // Events are taken first, so the picture and the returned input show the same state. The
    // caller's held inputs are lit but not returned: with input 2 passed in and input 0 on the
    // keyboard, keys 0 and 2 light up and only 0 is reported.
    ViewInput refresh(const GlassImage& glass, InputSet held) override {
        takeEvents();
        ViewInput input;
        input.closed = closed_;
        input.held = keyboardHeld_;
        // Keyboard and mouse are stored apart and merged here, so releasing one does not drop an
        // input the other still holds.
        if (mouseHeld_) {
            input.held.set(*mouseHeld_);
        }
        draw(glass, held | input.held);
        return input;
    }

  private:
    void takeEvents() {
        SDL_Event event;
        // Empties the queue on each refresh; taking one event at a time would let input lag behind
        // the picture.
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
                case SDL_QUIT:
                    closed_ = true;
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                        closed_ = true;
                    } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                        keyboardHeld_
                            .reset();  // no key stays stuck when its release goes elsewhere
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    // Auto-repeat sends more key-downs for a key that is already held; they change
                    // nothing and are skipped.
                    if (event.key.repeat == 0) {
                        if (const auto input = inputOfCode(event.key.keysym.sym)) {
                            keyboardHeld_[*input] = event.type == SDL_KEYDOWN;
                        }
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (event.button.button == SDL_BUTTON_LEFT) {
                        // The input is chosen at the press and kept until the button is released:
                        // pointer motion is not handled, so sliding off the key does not let go of
                        // it.
                        mouseHeld_ = inputAt(layout_, event.button.x, event.button.y);
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (event.button.button == SDL_BUTTON_LEFT) {
                        mouseHeld_.reset();
                    }
                    break;
                default:
                    break;
            }
        }
    }

    void fill(const Box& box, Colour colour) {
        SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, 255);
        const SDL_Rect rect{box.x, box.y, box.width, box.height};
        SDL_RenderFillRect(renderer_, &rect);
    }

    // Draws the text centred on the key, one filled square per set glyph dot.
    void label(const Box& key, std::string_view text, Colour colour) {
        const int glyphWidth = kGlyphColumns * kLabelDot;
        const int spacing = kLabelDot;
        // The last character has no gap after it: two characters take two glyph widths and one gap
        // of 3 pixels.
        const int width = static_cast<int>(text.size()) * (glyphWidth + spacing) - spacing;
        int x = key.x + (key.width - width) / 2;
        const int y = key.y + (key.height - kGlyphRows * kLabelDot) / 2;
        for (char character : text) {
            if (const Glyph* glyph = glyphFor(character)) {
                for (int row = 0; row < kGlyphRows; ++row) {
                    for (int column = 0; column < kGlyphColumns; ++column) {
                        // The leftmost column is the highest bit of a glyph row: column 0 shifts
                        // by kGlyphColumns - 1, the last column by 0.
                        if (((*glyph)[static_cast<std::size_t>(row)] >>
                             (kGlyphColumns - 1 - column)) &
                            1) {
                            fill(
                                {x + column * kLabelDot, y + row * kLabelDot, kLabelDot, kLabelDot},
                                colour);
                        }
                    }
                }
            }
            // Advances even when there is no glyph, so an unknown character leaves a blank of
            // normal width.
            x += glyphWidth + spacing;
        }
    }

    // Paints back to front. Everything is redrawn because SDL does not promise to keep the back
    // buffer's contents after a present.
    void draw(const GlassImage& glass, InputSet lit) {
        fill({0, 0, layout_.width, layout_.height}, kBoard);
        fill(layout_.bezel, kBezel);
        // The pitch is the byte length of one row without padding; Rgb888 has to match the
        // texture's RGB24 layout, three bytes in the order red, green, blue.
        SDL_UpdateTexture(texture_, nullptr, glass.pixels.data(),
                          static_cast<int>(kGlassWidth * sizeof(Rgb888)));
        const SDL_Rect glassRect{layout_.glass.x, layout_.glass.y, layout_.glass.width,
                                 layout_.glass.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &glassRect);
        // The same index selects the key's box, its lit bit and its label, so all three must keep
        // one order of inputs.
        for (std::size_t at = 0; at < layout_.inputs.size(); ++at) {
            const Box& key = layout_.inputs[at];
            fill(key, kKeyEdge);
            // Insetting by 3 on each side takes 6 off the width and height and leaves a 3-pixel
            // border in the edge colour.
            fill({key.x + 3, key.y + 3, key.width - 6, key.height - 6}, lit[at] ? kKeyLit : kKey);
            label(key, labelFor(at), lit[at] ? kLabelLit : kLabel);
        }
        SDL_RenderPresent(renderer_);
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_;
    BoardLayout layout_;
    InputSet keyboardHeld_;
    // At most one input, the one under the last left press; empty once the button is up.
    std::optional<std::size_t> mouseHeld_;
    // Nothing clears this, so each refresh after a close request reports it again.
    bool closed_ = false;
};

}  // namespace

// Returns null with error filled on failure, after shutting down what had been started.
std::unique_ptr<LiveView> openWindowView(std::string& error) {
    // The simulator handles Ctrl-C itself: the run ends as when the window closes.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = sdlError("cannot open a window");
        return nullptr;
    }
    // Without a display SDL falls back on drivers that draw nowhere; a person could neither see
    // nor close such a window. They serve only when asked for by name.
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // With SDL_VIDEODRIVER=dummy the dummy driver is accepted; with the variable unset it is
    // refused.
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
        SDL_Quit();
        error =
            "BOARDSIM_VIEW=window: no display to open a window on (DISPLAY and WAYLAND_DISPLAY "
            "are not set); use BOARDSIM_VIEW=terminal there";
        return nullptr;
    }
    // The largest whole scale up to the default that fits the screen.
    int scale = kDefaultGlassScale;
    SDL_Rect usable{};
    // Without known bounds the default scale stands. Scale 1 is the floor, used even if it does
    // not fit.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        while (scale > 1 &&
               (layoutFor(scale).width > usable.w || layoutFor(scale).height > usable.h)) {
            --scale;
        }
    }
    const BoardLayout layout = layoutFor(scale);
    SDL_Window* window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          layout.width, layout.height, 0);
    // Each step runs only if the one before succeeded, so a null texture stands for a failure at
    // any of the three.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     kGlassWidth, kGlassHeight)
                 : nullptr;
    if (texture == nullptr) {
        error = sdlError("cannot open a window");
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
        return nullptr;
    }
    // Nearest-pixel scaling keeps each glass pixel a sharp square instead of blending it with its
    // neighbours.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return std::make_unique<WindowView>(window, renderer, texture, layout);
}

}  // namespace boardsim

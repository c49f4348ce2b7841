// SPDX-License-Identifier: MIT
// lcdboard._lcdboard: the board from Python. A Board owns the frame (128 x 128 RGB565, shared
// with Python as a numpy array) and the canvas behind it; what Python hands over is converted
// here, drawn into the canvas and flushed, so that only what changed goes out. The interpreter
// lock is released while the board sends or waits, and a lock of the board's own keeps threads
// from calling the library at once (it is used from one thread at a time).
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <poll.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "DEV_Config.h"
#include "KEY_Events.h"
#include "LCD_Canvas.h"
#include "LCD_GUI.h"
#include "board_choice.h"
#include "board_session.h"
#include "canvas_image.h"
#include "canvas_text.h"
#include "colours.h"
#include "event_pump.h"
#include "frame_convert.h"

namespace py = pybind11;

namespace {

using pyframe::kSide;

// The run of the simulated board ended: SystemExit with its status, so that a program ends as
// its C++ twin would, running its finally blocks and context managers on the way out.
struct RunEndedError : std::exception {
    // The exception translator passes it to SystemExit, where it becomes the exit status unless
    // the program catches the exception.
    int status;
    explicit RunEndedError(int s) : status(s) {}
    const char* what() const noexcept override { return "the simulated board's run ended"; }
};
// Set once while the module initialises and kept for the life of the process, since the exception
// translator, which captures nothing, needs it later.
PyObject* runEndedType = nullptr;

// A wait for a key is cut into slices of this length, between which the interpreter's signal
// handlers run (Ctrl-C is a KeyboardInterrupt within a slice).
constexpr int32_t kWaitSliceMs = 50;
// The event thread's wait for a key, with the board locked: short, so that the program's own
// calls come in between.
constexpr int32_t kPumpSliceMs = 10;

// The picture turned clockwise on the glass (as luma's rotate), by the canvas as it sends it;
// the joystick's arrows turn with it.
struct TurnedPicture {
    int degrees;
    Rotation rotation;
};
// rotationOf() looks angles up here and refuses the rest, so 360 and -90 are errors and not other
// names for 0 and 270.
constexpr std::array<TurnedPicture, 4> kRotations{{
    {0, Rotation::Deg0},
    {90, Rotation::Deg90},
    {180, Rotation::Deg180},
    {270, Rotation::Deg270},
}};

// Declared ahead because Board's constructor calls it before its definition.
Rotation rotationOf(int degrees);

// Tries number, text and sequence in that order; what fits none of them raises ValueError. It
// reads Python objects and so needs the interpreter lock, which is why callers convert colours
// before use() or draw() lets that lock go.
Rgb565 colourOf(const py::handle& value) {
    if (py::isinstance<py::int_>(value)) {
        const long number = value.cast<long>();
        if (number < 0 || number > 0xFFFF) {
            throw py::value_error("a colour as a number is RGB565, 0 to 0xFFFF");
        }
        return static_cast<Rgb565>(number);
    }
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        if (text.size() == 7 && text[0] == '#') {
            char* end = nullptr;
            const unsigned long rgb = std::strtoul(text.c_str() + 1, &end, 16);
            // strtoul stops at the first character it cannot read. For "#12345g" the end pointer
            // is one short of 7, so the text goes on to the name lookup and fails there.
            if (end == text.c_str() + 7) {
                // "#ff8000" reads as 0xFF8000: the shift by 16 gives 0xFF, the cast after the
                // shift by 8 keeps 0x80, and the last cast keeps 0x00.
                return colours::toRgb565(static_cast<uint8_t>(rgb >> 16),
                                         static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
            }
        }
        if (const std::optional<colours::Rgb888> named = colours::named(text)) {
            return colours::toRgb565(*named);
        }
        throw py::value_error("a colour as text is \"#rrggbb\" or a basic colour's name, not \"" +
                              text + "\"");
    }
    if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
        const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
        // A fourth item is accepted but not read, so an RGBA tuple works and (255, 0, 0, 0) is
        // plain red. Other lengths fall through to the last error.
        if (items.size() == 3 || items.size() == 4) {
            std::array<uint8_t, 3> rgb{};
            for (std::size_t i = 0; i < 3; ++i) {
                const long sample = items[i].cast<long>();
                if (sample < 0 || sample > 255) {
                    throw py::value_error("a colour's samples are 0 to 255");
                }
                rgb[i] = static_cast<uint8_t>(sample);
            }
            return colours::toRgb565(rgb[0], rgb[1], rgb[2]);
        }
    }
    throw py::value_error("a colour is an RGB565 number, an (r, g, b) tuple or \"#rrggbb\"");
}

// The drawing methods add 1 to these values, and the filled rectangle adds 2 to its last row.
// 65533 is the largest value for which that sum, 65535, still fits in 16 bits.
Coord coordOf(long value, const char* what) {
    if (value < 0 || value > 0xFFFD) {
        throw py::value_error(std::string(what) + " must be 0 to 65533");
    }
    return static_cast<Coord>(value);
}

DotSize dotOf(long width) {
    if (width < 1 || width > 4) {
        throw py::value_error("a line width is 1 to 4 pixels");
    }
    // The width itself serves as the enumerator's value, hence the range check before the cast.
    return static_cast<DotSize>(width);
}

// Holds a copy of the event, so Python may keep it after the queue has moved on or the board has
// closed.
class KeyEventRecord {
  public:
    explicit KeyEventRecord(const KeyEvent& event) : event_(event) {}
    std::string input() const { return std::string(KEY_InputName(event_.input)); }
    const char* kind() const {
        // A release is reported as such whatever the repeat flag says; the flag only tells two
        // kinds of pressed event apart.
        return !event_.pressed ? "released" : event_.repeat ? "repeat" : "pressed";
    }
    bool pressed() const { return event_.pressed; }
    bool repeat() const { return event_.repeat; }
    // A double is exact up to 2^53, about 104 days in nanoseconds; beyond that the last digits are
    // rounded, while timeNs() stays exact.
    double time() const { return static_cast<double>(event_.timeNs) / 1e9; }
    uint64_t timeNs() const { return event_.timeNs; }
    std::string repr() const {
        return "Event(input='" + input() + "', kind='" + kind() +
               "', time=" + std::to_string(time()) + ")";
    }
    // Compares the integer nanoseconds and not time(), so rounding cannot make two different
    // moments equal.
    bool operator==(const KeyEventRecord& other) const {
        return event_.input == other.event_.input && event_.pressed == other.event_.pressed &&
               event_.repeat == other.event_.repeat && event_.timeNs == other.event_.timeNs;
    }

  private:
    KeyEvent event_;
};

// What remains of a media::TextResult once layoutOf() has turned its error into an exception.
struct TextLayout {
    int width;
    int height;
    int lines;
    bool cut;
};

struct FlushResult {
    uint32_t windows;
    uint32_t pixelBytes;
};

// Public calls check their Python arguments first, then give up the interpreter lock and take
// mutex_ in use(); waiting for mutex_ with the interpreter lock held would stall the other Python
// threads while the board sends. Methods ending in Locked expect mutex_ to be held, or, in the
// destructor, that nobody else uses the object. Once endedStatus_ is set it stays, and later calls
// through use() on a board still open raise the same end.
class Board {
    // The board's lock for a call of the program: the event thread lets it in first (a lock
    // taken again at once by the thread that let it go would otherwise keep it for as long as
    // that thread goes on).
    std::unique_lock<std::mutex> lockBoard() {
        // Raised before the wait for the mutex and lowered once it is held, so that pumpTake() can
        // see a call that is still queueing.
        ++wanting_;
        std::unique_lock lock(mutex_);
        --wanting_;
        return lock;
    }

    // Runs what uses the library without the interpreter lock, with the board's own.
    template <typename Work>
    auto use(Work work) {
        // Declared before the lock and so destroyed after it: mutex_ is free again before this
        // thread waits for the interpreter lock. The other order would keep the board locked
        // during that wait.
        py::gil_scoped_release released;
        const std::unique_lock lock = lockBoard();
        if (!open_) {
            // py::value_error is a plain C++ exception until pybind11 translates it, which happens
            // after released has taken the interpreter lock back, so it can be thrown here without
            // that lock.
            throw py::value_error("the board is closed");
        }
        if (endedStatus_) {
            throw RunEndedError(*endedStatus_);
        }
        try {
            // The DEV_ calls record a failure instead of returning it, so it is asked for after
            // the work and before any result goes back. A void result cannot be held in a variable
            // meanwhile, hence the two branches.
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                pyboard::throwLastError();
            } else {
                auto result = work();
                pyboard::throwLastError();
                return result;
            }
        } catch (const pyboard::RunEnded& ended) {
            // Any library call inside work may bring the end. Keeping the status lets the next
            // call report it without touching the library again.
            endedStatus_ = ended.status;
            throw RunEndedError(ended.status);
        }
    }

    // Draws into the canvas with the frame's pixels in it, and takes what was drawn back.
    template <typename Work>
    void draw(Work work) {
        use([&] {
            // The program may have written through the numpy view since the last call, so the
            // frame is the master copy and goes in first. If work throws, the copy back is skipped
            // and the frame keeps its former pixels.
            pyframe::copyToCanvas(frame_, *canvas_);
            GUI_DrawInto(canvas_.get());
            work();
            GUI_DrawInto(nullptr);
            pyframe::copyFromCanvas(*canvas_, frame_);
        });
    }

  public:
    // Takes the locks itself and not through use(), which would refuse a board whose open_ is
    // still false. If the opening throws, no Board comes into being and open_ was never set.
    Board(lcdboard::BoardChoice choice, uint32_t clockHz, int rotation) : rotation_(rotation) {
        py::gil_scoped_release released;
        std::lock_guard lock(mutex_);
        const pyboard::OpenedBoard opened = pyboard::openBoard({choice, clockHz, SCAN_DIR_DFT});
        backend_ = opened.backend;
        clockHz_ = opened.clockHz;
        open_ = true;
        // What the panel shows after its start is not known: the first flush sends it all.
        canvas_ = std::make_unique<Canvas>(BLACK);
        canvas_->setRotation(rotationOf(rotation));
        // The way the picture will stand, for the joystick's arrows before the first flush.
        sLCD_DIS.pictureWay = GUI_PictureWay(canvas_->rotation(), sLCD_DIS.scanWay);
        // Only stored here: the keys start with the first waitEvent(), eventsFd() or
        // keySettings(), so a program that never asks for keys does not have them watched.
        keySettings_.followScanWay = true;
        frame_.fill(BLACK);
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    ~Board() {
        try {
            // The event thread calls pumpTake() on this object and uses its mutex, so it has to be
            // joined while the members still exist.
            pump_.reset();
            closeLocked();
        } catch (...) {  // a destructor lets nothing out
        }
    }

    void close() {
        py::gil_scoped_release released;
        // Joins the event thread, which may need mutex_ to finish its present pumpTake(). The
        // mutex is therefore taken only afterwards: joining with it held would leave both threads
        // waiting for each other. Without a pump this does nothing, and a second close() ends in
        // closeLocked() at once.
        pump_.reset();
        std::lock_guard lock(mutex_);
        closeLocked();
    }

    FlushResult flush() {
        return use([&] { return flushLocked(); });
    }

    FlushResult display(const py::object& image, bool fit, const py::handle& background) {
        const Rgb565 back = colourOf(background);
        py::object source = image;
        // A Pillow image is recognised by these two attributes, so the module need not import
        // Pillow. The test comes before the array test, and an object that passes neither, such as
        // a nested list, is refused and not converted.
        if (py::hasattr(image, "mode") && py::hasattr(image, "tobytes")) {
            return displayPillow(image, fit, back);
        }
        if (!py::isinstance<py::array>(source)) {
            throw py::type_error("display() takes a Pillow image or a numpy array");
        }
        return displayArray(py::reinterpret_borrow<py::array>(source), fit, back);
    }

    // Passing self as the base makes the array a view of frame_ and keeps the Board alive as long
    // as the array exists; without a base pybind11 would copy the pixels. The strides are 256
    // bytes a row and 2 a pixel.
    py::array canvasView(py::object self) {
        return py::array_t<uint16_t>({kSide, kSide}, {kSide * sizeof(uint16_t), sizeof(uint16_t)},
                                     frame_.data(), self);
    }

    void fill(const py::handle& colour) {
        const Rgb565 value = colourOf(colour);
        draw([&] { canvas_->fill(value); });
    }
    void point(long x, long y, const py::handle& colour, long size) {
        // As in the other drawing calls, everything is checked before draw() begins, so a bad
        // argument leaves the frame as it was.
        const Rgb565 value = colourOf(colour);
        const Coord px = coordOf(x, "x");
        const Coord py_ = coordOf(y, "y");
        const DotSize dot = dotOf(size);
        draw([&] {
            // Python counts pixels from 0 and the GUI_ calls from 1: the top-left pixel (0, 0) is
            // passed as (1, 1).
            GUI_DrawPoint(static_cast<Coord>(px + 1), static_cast<Coord>(py_ + 1), value, dot,
                          DOT_FILL_RIGHTUP);
        });
    }
    void line(long x0, long y0, long x1, long y1, const py::handle& colour, long width,
              bool dotted) {
        const Rgb565 value = colourOf(colour);
        const std::array<Coord, 4> c{coordOf(x0, "x0"), coordOf(y0, "y0"), coordOf(x1, "x1"),
                                     coordOf(y1, "y1")};
        const DotSize dot = dotOf(width);
        draw([&] {
            GUI_DrawLine(static_cast<Coord>(c[0] + 1), static_cast<Coord>(c[1] + 1),
                         static_cast<Coord>(c[2] + 1), static_cast<Coord>(c[3] + 1), value,
                         dotted ? LINE_DOTTED : LINE_SOLID, dot);
        });
    }
    void rectangle(long x0, long y0, long x1, long y1, const py::handle& colour, bool filled,
                   long width) {
        const Rgb565 value = colourOf(colour);
        const std::array<Coord, 4> c{coordOf(x0, "x0"), coordOf(y0, "y0"), coordOf(x1, "x1"),
                                     coordOf(y1, "y1")};
        const DotSize dot = dotOf(width);
        // For corners (10, 10) and (20, 20) the outline is passed as (11, 11) to (21, 21), the
        // filled one as (11, 11) to (21, 22).
        draw([&] {
            // Both corners inclusive, filled or not, as Pillow's: the library's filled rectangle
            // stops a row short of its end corner.
            GUI_DrawRectangle(static_cast<Coord>(c[0] + 1), static_cast<Coord>(c[1] + 1),
                              static_cast<Coord>(c[2] + 1),
                              static_cast<Coord>(c[3] + (filled ? 2 : 1)), value,
                              filled ? DRAW_FULL : DRAW_EMPTY, dot);
        });
    }
    void circle(long cx, long cy, long radius, const py::handle& colour, bool filled, long width) {
        const Rgb565 value = colourOf(colour);
        const Coord x = coordOf(cx, "cx");
        const Coord y = coordOf(cy, "cy");
        const Coord r = coordOf(radius, "radius");
        const DotSize dot = dotOf(width);
        draw([&] {
            // The centre moves by one like any position; the radius is a length and stays as
            // given.
            GUI_DrawCircle(static_cast<Coord>(x + 1), static_cast<Coord>(y + 1), r, value,
                           filled ? DRAW_FULL : DRAW_EMPTY, dot);
        });
    }

    TextLayout text(long x, long y, const std::string& utf8, unsigned size,
                    const py::handle& colour, const std::optional<std::string>& face, long width,
                    bool wrap, const std::string& align, long lineHeight) {
        const Rgb565 value = colourOf(colour);
        // Unlike the shapes, a text may start at a negative position or beyond the panel; the
        // result's cut flag tells when part of it fell outside.
        const media::TextBox box = boxOf(x, y, size, width, wrap, align, lineHeight);
        media::TextResult result;
        const std::string path = face.value_or(media::kDefaultFace);
        // The font is looked up inside draw() because fonts_ is used under the board's lock. An
        // error in result is raised by layoutOf() only after the canvas has been copied back.
        draw([&] { result = fontOf(path).draw(*canvas_, box, utf8, size, value); });
        return layoutOf(result);
    }
    TextLayout textSize(const std::string& utf8, unsigned size,
                        const std::optional<std::string>& face, long width, bool wrap,
                        long lineHeight) {
        const media::TextBox box = boxOf(0, 0, size, width, wrap, "left", lineHeight);
        const std::string path = face.value_or(media::kDefaultFace);
        // Goes through use() and not draw(), as measuring touches neither frame nor canvas. It
        // still needs an open board.
        return layoutOf(use([&] { return fontOf(path).measure(box, utf8, size); }));
    }

    void picture(const std::string& path, bool fit, long x, long y) {
        media::Picture picture;
        std::string error;
        {
            // Reading and decoding may take long and need neither the interpreter nor the board,
            // so both locks stay free until draw().
            py::gil_scoped_release released;
            error =
                media::readPicture(path, picture, fit ? media::kFittedToCanvas : media::ReadFor{});
        }
        if (!error.empty()) {
            const int errnum = errno != 0 ? errno : EINVAL;
            // A missing file and a refused one keep their errno, from which Python's OSError makes
            // FileNotFoundError and PermissionError; everything else is reported as EINVAL.
            throw pyboard::BoardError(errnum == ENOENT || errnum == EACCES ? errnum : EINVAL,
                                      error);
        }
        draw([&] {
            // x and y count only for a picture drawn at its own size; a fitted one gets its place
            // from the fitting.
            if (fit) {
                media::drawFitted(*canvas_, picture);
            } else {
                media::drawActual(*canvas_, picture, static_cast<int>(x), static_cast<int>(y));
            }
        });
    }

    void backlight(bool on) {
        use([&] { DEV_Digital_Write(PIN_BACKLIGHT, on ? 1 : 0); });
    }
    void sleep() {
        use([] { LCD_Sleep(); });
    }
    void wake() {
        use([] { LCD_Wake(); });
    }
    void delay(double seconds) {
        // Written as a negation so that NaN, for which every comparison is false, is refused too.
        // The upper limit makes 86,400,000 ms, well within 32 bits.
        if (!(seconds >= 0) || seconds > 86400.0) {
            throw py::value_error("a delay is 0 to 86400 seconds");
        }
        // Rounds to whole milliseconds: 0.0004 s becomes 0. The board's lock is held for the whole
        // delay, so calls from other threads and the event thread wait, and a Ctrl-C is acted on
        // only after it.
        use([&] { DEV_Delay_ms(static_cast<uint32_t>(std::lround(seconds * 1000.0))); });
    }
    double now() {
        return use([&] { return static_cast<double>(pyboard::nowNs()) / 1e9; });
    }

    void keySettings(long debounceMs, long repeatDelayMs, long repeatPerSecond,
                     bool followRotation) {
        if (debounceMs < 0 || debounceMs > 10000 || repeatDelayMs < 0 || repeatDelayMs > 60000 ||
            repeatPerSecond < 0 || repeatPerSecond > 1000) {
            throw py::value_error(
                "debounce_ms 0 to 10000, repeat_delay_ms 0 to 60000, repeat_rate 0 to 1000");
        }
        keySettings_.debounceMs = static_cast<uint32_t>(debounceMs);
        keySettings_.repeatDelayMs = static_cast<uint32_t>(repeatDelayMs);
        keySettings_.repeatPerSecond = static_cast<uint32_t>(repeatPerSecond);
        keySettings_.followScanWay = followRotation;
        // Hands the new settings to KEY_EventsStart at once, even when the keys are being watched
        // already.
        use([&] { startKeysLocked(); });
    }

    int eventsFd() {
        // Besides starting the keys, which pumpTake() relies on, this raises for a closed board or
        // an ended run before any thread is made.
        use([&] {
            if (!keysStarted_) {
                startKeysLocked();
            }
        });
        // Made once; later calls give the same descriptor, which the pump owns and closes, so the
        // program must not close it. From here on waitEvent() reads the pump's queue, since two
        // takers would divide the events between them.
        if (!pump_) {
            pump_ = std::make_unique<pyboard::EventPump>(
                [this](KeyEvent& event) { return pumpTake(event); });
        }
        return pump_->fd();
    }

    std::optional<KeyEventRecord> waitEvent(std::optional<double> timeout) {
        // The negated test refuses NaN as well. The limit of 2,000,000 s is 2e15 ns, which fits in
        // 64 bits.
        if (timeout && (!(*timeout >= 0) || *timeout > 2e6)) {
            throw py::value_error("a timeout is None or 0 to 2,000,000 seconds");
        }
        // -1 stands for no limit; the code below tests for limitNs >= 0.
        const int64_t limitNs = timeout ? static_cast<int64_t>(*timeout * 1e9) : -1;
        if (pump_) {
            return waitPumped(limitNs);
        }
        uint64_t startNs = 0;
        // Each turn takes and gives back both locks, so other threads get their turn and signals
        // are looked at between slices.
        for (bool first = true;; first = false) {
            KeyEvent event{};
            int got = 0;
            int error = 0;
            use([&] {
                if (!keysStarted_) {
                    startKeysLocked();
                }
                // Time is measured on the board's clock, so on the simulated board the timeout
                // runs in virtual time. The start is read in the first turn, once the lock is
                // held, so waiting for the lock does not use up the timeout.
                const uint64_t now = pyboard::nowNs();
                if (first) {
                    startNs = now;
                }
                int32_t slice = kWaitSliceMs;
                if (limitNs >= 0) {
                    const int64_t left = limitNs - static_cast<int64_t>(now - startNs);
                    // Rounded up to whole milliseconds: with 0.3 ms left the slice is 1 ms, where
                    // rounding down would give 0 and a busy loop. If each slice runs its full
                    // length, a timeout of 120 ms is waited as 50, 50 and 20.
                    slice = static_cast<int32_t>(
                        std::clamp<int64_t>((left + 999'999) / 1'000'000, 0, kWaitSliceMs));
                    // The first turn always goes on to look for an event, so a timeout of 0 polls
                    // once with a slice of 0 and returns None from the second turn.
                    if (left <= 0 && !first) {
                        got = 0;
                        error = -1;  // the time is up
                        return;
                    }
                }
                errno = 0;
                got = KEY_WaitEvent(&event, slice);
                // Copied at once, because giving the locks back may change errno before it is
                // looked at.
                error = errno;
            });
            if (got == 1) {
                return KeyEventRecord(event);
            }
            // No errno is -1, so the mark cannot be taken for a failure. A plain 0 from
            // KEY_WaitEvent means only that this slice passed without an event.
            if (got == 0 && error == -1) {
                return std::nullopt;
            }
            // An interrupted wait is no failure: it goes on to the signal check and then into the
            // next slice.
            if (got < 0 && error != EINTR) {
                throw pyboard::BoardError(error, "waiting for the keys failed");
            }
            // Runs the Python handlers of signals that have come in. If one raises, the Python
            // exception is set already, and error_already_set carries it out through the C++
            // frames.
            if (PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
        }
    }

    uint64_t bytesSent() {
        return use([] { return pyboard::bytesSent(); });
    }

    const std::string& backend() const { return backend_; }
    uint32_t clockHz() const { return clockHz_; }
    int rotation() const { return rotation_; }
    bool closed() const { return !open_; }

  private:
    FlushResult flushLocked() {
        // Writes through the numpy view go unnoticed until here, so the whole frame is copied in
        // before each flush; pixels that have not changed add nothing to what is sent.
        pyframe::copyToCanvas(frame_, *canvas_);
        const FlushReport report = GUI_Flush(*canvas_);
        return {report.windows, report.pixelBytes};
    }

    FlushResult displayPillow(const py::object& image, bool fit, Rgb565 background) {
        std::string mode = image.attr("mode").cast<std::string>();
        py::object source = image;
        // Pillow's own conversion for the modes without 8-bit samples of their own (palette,
        // 1-bit, 16- and 32-bit, floating point, CMYK, ...); RGB, RGBA, RGBX and L are read here.
        if (mode != "RGB" && mode != "RGBA" && mode != "RGBX" && mode != "L") {
            source = image.attr("convert")("RGB");
            mode = "RGB";
        }
        const py::tuple size = image.attr("size");
        const auto width = size[0].cast<unsigned>();
        const auto height = size[1].cast<unsigned>();
        // Must stay in scope until the end of the method: data and pixels point into it while the
        // interpreter lock is released. A bytes object does not change, so no other thread can
        // alter the pixels meanwhile.
        const py::bytes bytes = source.attr("tobytes")();
        const std::string_view data = bytes;
        const unsigned channels = mode == "L" ? 1 : mode == "RGB" ? 3 : 4;
        // The conversion reads raw memory by these numbers, so they have to agree first: 128 x 128
        // in RGB must be 49,152 bytes.
        if (data.size() != std::size_t{width} * height * channels) {
            throw py::value_error("the image's bytes do not match its size and mode");
        }
        // The rows are packed without gaps: 128 RGB pixels give strides of 384 and 3. A fourth
        // channel is stepped over and not blended, and for grey the three zero offsets read the
        // one sample three times.
        pyframe::Pixels8 pixels{reinterpret_cast<const uint8_t*>(data.data()),
                                width,
                                height,
                                static_cast<std::ptrdiff_t>(width * channels),
                                channels,
                                channels == 1 ? std::array<std::ptrdiff_t, 3>{0, 0, 0}
                                              : std::array<std::ptrdiff_t, 3>{0, 1, 2}};
        checkSize(width, height, fit);
        return use([&] {
            if (fit) {
                pyframe::fit(pixels, frame_, background);
            } else {
                pyframe::convert(pixels, frame_);
            }
            return flushLocked();
        });
    }

    FlushResult displayArray(const py::array& array, bool fit, Rgb565 background) {
        // Holds the array's buffer until the method returns, so its memory stays in place while
        // the pixels are read without the interpreter lock.
        const py::buffer_info info = array.request();
        // Kind 'u' keeps out booleans and signed bytes, which have the same item size but other
        // values.
        const bool rgb8 = info.ndim == 3 && (info.shape[2] == 3 || info.shape[2] == 4) &&
                          info.itemsize == 1 && array.dtype().kind() == 'u';
        const bool rgb565 = info.ndim == 2 && info.itemsize == 2 && array.dtype().kind() == 'u';
        if (!rgb8 && !rgb565) {
            throw py::value_error(
                "a numpy frame is H x W x 3 (or 4) of uint8, or H x W of uint16 in RGB565");
        }
        // Checked while the sizes are still signed and wide, before they are narrowed to unsigned.
        // Empty arrays are turned away here too.
        if (info.shape[0] <= 0 || info.shape[1] <= 0 || info.shape[0] > 65535 ||
            info.shape[1] > 65535) {
            throw py::value_error("the array has no pixels, or more than 65535 a side");
        }
        const auto height = static_cast<unsigned>(info.shape[0]);
        const auto width = static_cast<unsigned>(info.shape[1]);
        checkSize(width, height, fit);
        const auto* data = static_cast<const uint8_t*>(info.ptr);
        const bool swapped = rgb565 && foreignOrder(array);  // with the interpreter's lock
        return use([&] {
            if (rgb8) {
                // Any strides numpy gives, reversed ones included (a[..., ::-1]).
                const std::ptrdiff_t channel = info.strides[2];
                // For a[..., ::-1] on an RGB array, data points at the first pixel's last sample
                // and channel is -1, so the offsets 0, -1 and -2 read each pixel backwards. A
                // fourth sample is ignored.
                const pyframe::Pixels8 pixels{data,
                                              width,
                                              height,
                                              info.strides[0],
                                              info.strides[1],
                                              {0, channel, 2 * channel}};
                fit ? pyframe::fit(pixels, frame_, background) : pyframe::convert(pixels, frame_);
            } else {
                const pyframe::Pixels565 pixels{
                    data, width, height, info.strides[0], info.strides[1], swapped};
                fit ? pyframe::fit(pixels, frame_, background) : pyframe::convert(pixels, frame_);
            }
            return flushLocked();
        });
    }

    // Whether the array's 16-bit values are in the byte order the host does not use ('>u2' on
    // a little-endian machine).
    static bool foreignOrder(const py::array& array) {
        const std::string order = py::str(array.dtype().attr("byteorder"));
        constexpr bool little = std::endian::native == std::endian::little;
        // numpy writes '=' for the host's own order, which matches neither case and so counts as
        // not swapped.
        return (order == ">" && little) || (order == "<" && !little);
    }

    static void checkSize(unsigned width, unsigned height, bool fit) {
        // Without fit the picture goes to convert(), which reads 128 x 128 pixels without looking
        // at the size, so this test keeps it inside the picture's memory.
        if (!fit && (width != kSide || height != kSide)) {
            throw py::value_error("the image is " + std::to_string(width) + " x " +
                                  std::to_string(height) + " and the panel 128 x 128: make it " +
                                  "that size, or pass fit=True to scale it");
        }
        // Multiplied in 64 bits: 70,000 x 70,000 is 4.9 billion, which would wrap in 32 bits and
        // could pass as a small picture.
        if (std::uint64_t{width} * height > media::kMaxPicturePixels) {
            throw py::value_error("the image has too many pixels to fit");
        }
    }

    static media::TextBox boxOf(long x, long y, unsigned size, long width, bool wrap,
                                const std::string& align, long lineHeight) {
        if (size == 0 || size > media::kMaxPixelSize) {
            throw py::value_error("a text size is 1 to " + std::to_string(media::kMaxPixelSize) +
                                  " pixels");
        }
        // 1,048,576 pixels either way: far beyond the panel, yet small enough for the casts to int
        // below to keep the value.
        constexpr long kFar = 1 << 20;
        if (x < -kFar || x > kFar || y < -kFar || y > kFar || width < 0 || width > kFar ||
            lineHeight < 0 || lineHeight > kFar) {
            throw py::value_error("the text's position, width or line height is out of range");
        }
        // A width of 0 is the default and means that none was given, so there would be no edge to
        // wrap at.
        if (wrap && width == 0) {
            throw py::value_error("wrapping needs a width");
        }
        media::TextBox box{static_cast<int>(x),     static_cast<int>(y),
                           static_cast<int>(width), wrap,
                           media::Align::Left,      static_cast<int>(lineHeight)};
        if (align == "centre" || align == "center") {
            box.align = media::Align::Centre;
        } else if (align == "right") {
            box.align = media::Align::Right;
        } else if (align != "left") {
            throw py::value_error("align is \"left\", \"centre\" or \"right\"");
        }
        return box;
    }

    static TextLayout layoutOf(const media::TextResult& result) {
        if (!result.error.empty()) {
            throw py::value_error(result.error);
        }
        return {result.width, result.height, result.lines, result.cut};
    }

    // Call with mutex_ held, as fonts_ has no lock of its own. A font is loaded on first use and
    // kept as long as the Board. A failed one is not stored, so the next call tries the file
    // again. The map holds pointers, so a returned reference stays good when more fonts are added.
    media::CanvasFont& fontOf(const std::string& path) {
        auto found = fonts_.find(path);
        if (found == fonts_.end()) {
            auto font = std::make_unique<media::CanvasFont>(path);
            if (!font->ok()) {
                throw pyboard::BoardError(ENOENT, font->error());
            }
            found = fonts_.emplace(path, std::move(font)).first;
        }
        return *found->second;
    }

    // The event thread's taking (see EventPump::Take); the program's calls go first.
    int pumpTake(KeyEvent& event) {
        // A mutex promises no order among those waiting, so the event thread steps back here for
        // as long as a call of the program has announced itself.
        while (wanting_.load() > 0) {
            std::this_thread::yield();
        }
        std::lock_guard lock(mutex_);
        if (!open_ || endedStatus_) {
            // -1 ends the event thread for good, so this is the way out once the board is closed
            // or the run is over.
            return -1;
        }
        try {
            errno = 0;
            const int got = KEY_WaitEvent(&event, kPumpSliceMs);
            if (got < 0 && errno != EINTR) {
                return -1;
            }
            // An interrupted wait counts as no event, and the pump simply asks again.
            return got == 1 ? 1 : 0;
        } catch (const pyboard::RunEnded& ended) {
            // Caught here because EventPump::run() would swallow the exception and the status with
            // it. Stored, it is raised in the program's thread by the next use().
            endedStatus_ = ended.status;
            return -1;
        }
    }

    // A wait on the event thread's queue, asleep on its descriptor between looks.
    std::optional<KeyEventRecord> waitPumped(int64_t limitNs) {
        // The clock alone: events queued before the run's end are still handed out.
        const auto clock = [this] {
            py::gil_scoped_release released;
            const std::unique_lock lock = lockBoard();
            return pyboard::nowNs();
        };
        // Left empty until the queue has been found empty once, so an event already waiting is
        // returned without taking the board's lock.
        std::optional<uint64_t> startNs;
        for (;;) {
            // Looked at before ended(), so events taken before the end are handed out before the
            // end is reported.
            if (const std::optional<KeyEvent> event = pump_->pop()) {
                return KeyEventRecord(*event);
            }
            if (!startNs) {
                startNs = clock();
            }
            if (pump_->ended()) {
                use([] {});  // the run's end, or the board closed: raised from here
                // Reached when the board is open and its run goes on, yet the event thread has
                // stopped: its wait for the keys failed.
                throw pyboard::BoardError(EIO, "waiting for the keys failed");
            }
            // With a timeout of 0 the queue is looked at once, and the elapsed time, which is at
            // least 0, ends the wait here.
            if (limitNs >= 0 && static_cast<int64_t>(clock() - *startNs) >= limitNs) {
                return std::nullopt;
            }
            {
                py::gil_scoped_release released;
                // Wakes as soon as an event is queued, and after 50 ms at the latest to look at
                // the signals and the board's clock. The poll itself runs in real time, even where
                // the timeout is virtual.
                pollfd ready{pump_->fd(), POLLIN, 0};
                ::poll(&ready, 1, kWaitSliceMs);
            }
            if (PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
        }
    }

    void startKeysLocked() {
        if (KEY_EventsStart(&keySettings_) != 0) {
            throw pyboard::BoardError(errno != 0 ? errno : EIO, "the keys cannot be watched");
        }
        // Set only after success, so that a failed start is tried again by the next waitEvent() or
        // eventsFd().
        keysStarted_ = true;
    }

    void closeLocked() {
        if (!open_) {
            return;
        }
        // Cleared before the steps below, so that if one of them throws, a later close or the
        // destructor does not repeat them.
        open_ = false;
        // The keys are stopped while the board they belong to is still open.
        if (keysStarted_) {
            KEY_EventsStop();
            keysStarted_ = false;
        }
        pyboard::closeBoard();
    }

    // Serialises the library and the state that goes with it: canvas, fonts, and whether the board
    // is open, its run over and its keys started.
    std::mutex mutex_;
    // Calls of the program waiting for the board, which the event thread lets in first.
    std::atomic<int> wanting_{0};
    std::unique_ptr<pyboard::EventPump> pump_;
    bool open_ = false;
    // The status of the simulated run once it is over, set by use() or by pumpTake(), whichever
    // meets the end first.
    std::optional<int> endedStatus_;
    std::string backend_;
    uint32_t clockHz_ = 0;
    int rotation_ = 0;
    // Stored in the object itself, 32,768 bytes, with the numpy views pointing straight into it; a
    // Board must therefore stay at its address, and copying is deleted.
    pyframe::Frame frame_{};
    // The frame's pixels as drawn into and sent (turned on their way to the glass).
    std::unique_ptr<Canvas> canvas_;
    std::map<std::string, std::unique_ptr<media::CanvasFont>> fonts_;
    KeyEventSettings keySettings_{};
    bool keysStarted_ = false;
};

lcdboard::BoardChoice choiceOf(const std::string& name) {
    lcdboard::BoardChoice choice{};
    if (!lcdboard::parseBoardChoice(name, choice)) {
        throw py::value_error("board is \"auto\", \"kernel\", \"register\" or \"sim\", not \"" +
                              name + "\"");
    }
    return choice;
}

Rotation rotationOf(int degrees) {
    const auto found =
        std::find_if(kRotations.begin(), kRotations.end(),
                     [degrees](const TurnedPicture& r) { return r.degrees == degrees; });
    if (found == kRotations.end()) {
        throw py::value_error("rotation is 0, 90, 180 or 270 (degrees clockwise)");
    }
    return found->rotation;
}

// Checks every argument before a Board is made, so a wrong value raises ValueError without the
// board having been opened.
std::unique_ptr<Board> openBoard(const std::string& board, std::optional<long> clockHz,
                                 int rotation) {
    const lcdboard::BoardChoice choice = choiceOf(board);
    if (clockHz && (*clockHz < 1 || *clockHz > 125'000'000)) {
        throw py::value_error("clock_hz is 1 to 125,000,000");
    }
    rotationOf(rotation);  // checked before the board opens
    // None becomes 0, which OpenRequest takes as the library's own start clock; a 0 given by the
    // program has been refused above.
    return std::make_unique<Board>(choice, clockHz ? static_cast<uint32_t>(*clockHz) : 0, rotation);
}

}  // namespace

PYBIND11_MODULE(_lcdboard, m) {
    m.doc() = "The display board's library: the panel through a canvas, text, pictures, keys";

    // Derived from SystemExit, it passes through a program's "except Exception" blocks and ends
    // the interpreter with the status if nothing catches it.
    runEndedType = PyErr_NewExceptionWithDoc(
        "lcdboard.RunEnded",
        "The simulated board's run is over (BOARDSIM_END, or a signal that ends it); a "
        "SystemExit with the run's status.",
        PyExc_SystemExit, nullptr);
    m.attr("RunEnded") = py::handle(runEndedType);
    // An exception that neither handler matches leaves this function again, and pybind11 offers it
    // to its other translators; py::value_error becomes ValueError that way.
    py::register_exception_translator([](std::exception_ptr pointer) {
        try {
            if (pointer) {
                std::rethrow_exception(pointer);
            }
        } catch (const pyboard::BoardError& error) {
            // Python calls OSError with the pair (errno, message) and picks the subclass from the
            // number: ENOENT gives FileNotFoundError. Py_BuildValue returns a new reference, hence
            // the steal.
            py::object value = py::reinterpret_steal<py::object>(
                Py_BuildValue("(is)", error.errnum(), error.what()));
            PyErr_SetObject(PyExc_OSError, value.ptr());
        } catch (const RunEndedError& ended) {
            // The integer becomes the exception's code attribute, which Python uses as the exit
            // status.
            PyErr_SetObject(runEndedType, py::int_(ended.status).ptr());
        }
    });

    // No constructor is bound for this class or the three below, so Python gets their objects only
    // from the module's own calls.
    py::class_<KeyEventRecord>(m, "Event", "A key event: the input, its kind and its time")
        .def_property_readonly("input", &KeyEventRecord::input,
                               "UP, DOWN, LEFT, RIGHT, PRESS, K1, K2 or K3")
        .def_property_readonly("kind", &KeyEventRecord::kind, "pressed, released or repeat")
        .def_property_readonly("pressed", &KeyEventRecord::pressed)
        .def_property_readonly("repeat", &KeyEventRecord::repeat)
        .def_property_readonly("time", &KeyEventRecord::time,
                               "seconds on the board's clock (monotonic, or virtual time)")
        .def_property_readonly("time_ns", &KeyEventRecord::timeNs)
        .def("__repr__", &KeyEventRecord::repr)
        .def(py::self == py::self);

    py::class_<TextLayout>(m, "TextLayout", "How a text was laid out, in pixels")
        .def_readonly("width", &TextLayout::width)
        .def_readonly("height", &TextLayout::height)
        .def_readonly("lines", &TextLayout::lines)
        .def_readonly("cut", &TextLayout::cut, "part of it fell outside the panel")
        .def("__repr__", [](const TextLayout& t) {
            // Spelled as Python would write it, hence True and False for the flag.
            return "TextLayout(width=" + std::to_string(t.width) +
                   ", height=" + std::to_string(t.height) + ", lines=" + std::to_string(t.lines) +
                   ", cut=" + (t.cut ? "True" : "False") + ")";
        });

    py::class_<FlushResult>(m, "Flush", "What a flush sent")
        .def_readonly("windows", &FlushResult::windows)
        .def_readonly("pixel_bytes", &FlushResult::pixelBytes)
        .def("__repr__", [](const FlushResult& r) {
            return "Flush(windows=" + std::to_string(r.windows) +
                   ", pixel_bytes=" + std::to_string(r.pixelBytes) + ")";
        });

    // Python owns the Board through the unique_ptr that open_board() returns. Dropping the last
    // reference closes the board, but each numpy view of the frame counts as a reference too.
    py::class_<Board>(m, "Board",
                      R"(The open board (lcdboard.open): the panel, its backlight and keys.

The frame is 128 x 128 RGB565 (Board.canvas, a numpy view); display() converts a Pillow
image or numpy array into it and sends it, the drawing calls draw into it and flush()
sends it. Only the pixels that differ from what the panel holds go out. Coordinates are
0-based, (0, 0) the top-left pixel, corners inclusive. Colours: an RGB565 number, an
(r, g, b) tuple, "#rrggbb" or a basic colour's name.)")
        .def("close", &Board::close)
        .def_property_readonly("closed", &Board::closed)
        .def_property_readonly("backend", &Board::backend)
        .def_property_readonly("clock_hz", &Board::clockHz)
        .def_property_readonly("rotation", &Board::rotation)
        .def_property_readonly(
            "canvas", [](py::object self) { return self.cast<Board&>().canvasView(self); },
            "The frame as a writable numpy array (128 x 128, uint16 RGB565); flush() sends it")
        .def("flush", &Board::flush)
        .def("display", &Board::display, py::arg("image"), py::kw_only(), py::arg("fit") = false,
             py::arg("background") = 0)
        .def("fill", &Board::fill, py::arg("colour"))
        .def("point", &Board::point, py::arg("x"), py::arg("y"), py::arg("colour"),
             py::arg("size") = 1)
        .def("line", &Board::line, py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"),
             py::arg("colour"), py::arg("width") = 1, py::arg("dotted") = false)
        .def("rectangle", &Board::rectangle, py::arg("x0"), py::arg("y0"), py::arg("x1"),
             py::arg("y1"), py::arg("colour"), py::arg("fill") = false, py::arg("width") = 1)
        .def("circle", &Board::circle, py::arg("cx"), py::arg("cy"), py::arg("radius"),
             py::arg("colour"), py::arg("fill") = false, py::arg("width") = 1)
        .def("text", &Board::text, py::arg("x"), py::arg("y"), py::arg("text"),
             py::arg("size") = 16, py::arg("colour") = 0xFFFF, py::arg("face") = py::none(),
             py::kw_only(), py::arg("width") = 0, py::arg("wrap") = false,
             py::arg("align") = "left", py::arg("line_height") = 0,
             "UTF-8 text through FreeType into the frame, the top of its first line at y; with "
             "a width, lines wrap (wrap=True) and align in it. flush() sends it.")
        .def("text_size", &Board::textSize, py::arg("text"), py::arg("size") = 16,
             py::arg("face") = py::none(), py::kw_only(), py::arg("width") = 0,
             py::arg("wrap") = false, py::arg("line_height") = 0)
        .def(
            "text_width",
            [](Board& board, const std::string& text, unsigned size,
               const std::optional<std::string>& face) {
                // Measures without wrapping and without a width.
                return board.textSize(text, size, face, 0, false, 0).width;
            },
            py::arg("text"), py::arg("size") = 16, py::arg("face") = py::none())
        .def("picture", &Board::picture, py::arg("path"), py::kw_only(), py::arg("fit") = true,
             py::arg("x") = 0, py::arg("y") = 0)
        .def("backlight", &Board::backlight, py::arg("on"))
        .def("sleep", &Board::sleep)
        .def("wake", &Board::wake)
        .def("delay", &Board::delay, py::arg("seconds"))
        .def("now", &Board::now,
             "The board's clock in seconds (virtual time on the simulated board)")
        .def("bytes_sent", &Board::bytesSent,
             "The bytes handed to the panel's bus since the board opened (the simulated board)")
        .def("key_settings", &Board::keySettings, py::kw_only(), py::arg("debounce_ms") = 5,
             py::arg("repeat_delay_ms") = 500, py::arg("repeat_rate") = 10,
             py::arg("follow_rotation") = true)
        .def("wait_event", &Board::waitEvent, py::arg("timeout") = py::none(),
             "The next key event, or None when none came within timeout seconds (None: no "
             "limit) on the board's clock")
        .def("events_fd", &Board::eventsFd,
             "A descriptor that is readable while a key event waits (for selectors and asyncio); "
             "a thread of the board's own then takes the events, and wait_event() hands them out");

    m.def("open_board", &openBoard, py::arg("board") = "auto", py::arg("clock_hz") = py::none(),
          py::arg("rotation") = 0);
}

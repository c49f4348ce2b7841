// SPDX-License-Identifier: MIT
// The terminal view inside tmux: send-keys presses keys, capture-pane shows the glass, and
// every way out leaves the terminal as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "child_process.h"
#include "file_text.h"
#include "quoted.h"
#include "run_files.h"
#include "terminal_screen.h"

namespace viewstest {
namespace {

using testsupport::fileText;

using namespace std::chrono_literals;
using boardsim::GlassImage;
using boardsim::Rgb888;

// Runs the simulator in a private tmux server and checks the terminal view from outside. TmuxRun
// writes a shell script that starts the simulator and leaves its process id, exit status and final
// terminal settings in files; the tests poll those files and the pane, because the run goes on in
// parallel. Keys and signals go in through tmux and kill, and paneGlass turns the captured pane
// back into an image to compare with the simulator's snapshots. A test waits for the view to be up
// before it acts, and for the status file before it judges the ending.
constexpr auto kStartTimeout = 60s;
constexpr auto kShowTimeout = 10s;
// Inside the K1 box of the key map, on the glass.
constexpr unsigned kK1BoxU = 106, kK1BoxV = 49;

// The glass read back from capture-pane -e: 24-bit colours and upper-half blocks. False when
// the pane shows anything else in the glass's place.
bool paneGlass(const std::string& pane, GlassImage& glass) {
    // The colours live outside the row loop because an escape sequence stays in force until the
    // next one, also across line ends. On a false return the image may be partly overwritten.
    Rgb888 foreground{}, background{};
    std::size_t at = 0;
    for (unsigned row = 0; row < boardsim::kTerminalGlassRows; ++row) {
        unsigned column = 0;
        while (at < pane.size() && pane[at] != '\n') {
            if (pane.compare(at, 2, "\x1b[") == 0) {
                const std::size_t end = pane.find('m', at);
                if (end == std::string::npos) {
                    return false;
                }
                std::vector<int> numbers;
                std::string number;
                // The added semicolon makes the loop store the last number too. A missing number
                // counts as 0.
                for (char c : pane.substr(at + 2, end - at - 2) + ";") {
                    if (c == ';' || c == ':') {
                        numbers.push_back(number.empty() ? 0 : std::stoi(number));
                        number.clear();
                    } else {
                        number += c;
                    }
                }
                // 38;2;0;0;255 sets the foreground to blue, and 48;2 does the same for the
                // background. Skipping the four numbers used keeps a colour value of 38 or 48 from
                // being taken for a new code; other codes are passed over.
                for (std::size_t n = 0; n < numbers.size(); ++n) {
                    if ((numbers[n] == 38 || numbers[n] == 48) && n + 4 < numbers.size() &&
                        numbers[n + 1] == 2) {
                        const Rgb888 colour{static_cast<uint8_t>(numbers[n + 2]),
                                            static_cast<uint8_t>(numbers[n + 3]),
                                            static_cast<uint8_t>(numbers[n + 4])};
                        (numbers[n] == 38 ? foreground : background) = colour;
                        n += 4;
                    }
                }
                at = end + 1;
            } else if (pane.compare(at, 3, "\u2580") == 0) {
                // The pane is wider than the glass, so blocks past its width are counted but not
                // stored. Text row 3 fills pixel rows 6 and 7.
                if (column < boardsim::kGlassWidth) {
                    glass.pixels[2 * row * boardsim::kGlassWidth + column] = foreground;
                    glass.pixels[(2 * row + 1) * boardsim::kGlassWidth + column] = background;
                }
                ++column;
                at += 3;
            } else {
                return false;
            }
        }
        // A short row means the view is not fully drawn yet, and the caller polls again. The same
        // check catches a pane that ends early, as the remaining rows then have no blocks.
        if (column < boardsim::kGlassWidth) {
            return false;
        }
        ++at;
    }
    return true;
}

// For the shell: in single quotes.
std::string quoted(const std::string& text) {
    return boardsim::quoted(text, '\'');
}

// One tmux server of this test, with a session running the simulator on a view.
class TmuxRun {
  public:
    explicit TmuxRun(const std::string& name) : folder_(freshFolder(name)) {
        // The server's socket in the test's folder, not in the shared /tmp/tmux-UID/.
        socket_ = path("tmux.socket");
        // Keeps the pane after the script has ended, so that its screen state can still be asked
        // for.
        std::ofstream(folder_ / "tmux.conf") << "set -g remain-on-exit on\n";
        std::ofstream script(folder_ / "run.sh");
        // The inner shell writes its own process id to the file passed as $0 and then uses exec,
        // as env does, so the id is that of the simulator and signals reach it directly. The env
        // -u options keep settings of the caller's environment out of the run. The status is
        // written once the simulator has ended, and stty then records the terminal as it was left.
        script << "cd " << quoted(LCD_SOURCE_DIR) << "\n"
               << "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " << quoted(path("pid"))
               << " env -u BOARDSIM_END -u BOARDSIM_TRACE -u BOARDSIM_ROOT -u BOARDSIM_FAIL_INIT"
               << " -u BOARDSIM_REALTIME -u BOARDSIM_RECORD BOARDSIM_VIEW=terminal BOARDSIM_KEYS="
               << " BOARDSIM_OUT=" << quoted(path("out")) << " " << quoted(LCD_DEMO_SIM) << " > "
               << quoted(path("stdout.txt")) << " 2> " << quoted(path("stderr.txt")) << "\n"
               << "echo $? > " << quoted(path("status")) << "\n"
               << "stty -a > " << quoted(path("stty.txt")) << "\n";
    }
    // A copy would stop the same server a second time.
    TmuxRun(const TmuxRun&) = delete;
    TmuxRun& operator=(const TmuxRun&) = delete;
    // The body runs before folder_ is destroyed, so the server is still reached through the socket
    // in that folder.
    ~TmuxRun() { tmux("kill-server"); }

    // Success is judged by silence: tmux() returns error output as well, so an empty string means
    // the session was created. The pane of 132 x 68 leaves room for the 128 x 65 that the view
    // needs.
    bool start() {
        return tmux("-f " + quoted(path("tmux.conf")) + " new-session -d -s run -x 132 -y 68 " +
                    quoted("sh " + path("run.sh"))) == "";
    }
    std::string tmux(const std::string& arguments) {
        int status = 0;
        // The exit status is dropped; callers go by the text, in which errors are mixed with
        // normal output.
        return commandOutput("tmux -S " + viewstest::quoted(socket_) + " " + arguments + " 2>&1",
                             status);
    }
    std::string pane() { return tmux("capture-pane -p -e -t run"); }
    // The terminal device of the run's pane.
    std::string paneTerminal() {
        std::string name = tmux("display -p -t run '#{pane_tty}'");
        if (name.ends_with('\n')) {
            name.pop_back();
        }
        return name;
    }
    bool alternateScreen() { return tmux("display -p -t run '#{alternate_on}'") == "1\n"; }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    // The shell creates the file before echo fills it, so an empty text means that the run has not
    // finished.
    std::optional<int> status() {
        const std::string text = fileText(path("status"));
        return text.empty() ? std::nullopt : std::optional<int>(std::stoi(text));
    }
    pid_t pid() {
        const std::string written = fileText(path("pid"));
        // The leading zero turns an empty file into 0 where stol would throw, and changes no real
        // number, as stol reads base 10. Callers wait for a value above 0 before they signal,
        // since kill with 0 would hit the test's own process group.
        return static_cast<pid_t>(std::stol("0" + written));
    }

  private:
    testsupport::TemporaryFolder folder_;
    std::string socket_;
};

bool haveTmux() {
    return onPath("tmux");
}

TEST(TerminalView, KeysPressInputsAndThePaneShowsTheGlass) {
    if (!haveTmux()) {
        GTEST_SKIP() << "needs tmux (Debian package tmux)";
    }
    TmuxRun run("keys");
    ASSERT_TRUE(run.start());
    const std::filesystem::path out = run.path("out");
    // Waiting for the exit status as well lets a run that fails at the start end the wait at once
    // instead of using up the 60 seconds; the next check then shows its error output.
    ASSERT_TRUE(eventually(kStartTimeout, [&] {
        return snapshot(out, "key-map").has_value() || run.status().has_value();
    }));
    ASSERT_FALSE(run.status().has_value()) << fileText(run.path("stderr.txt"));
    const GlassImage keyMap = *snapshot(out, "key-map");
    EXPECT_TRUE(run.alternateScreen());

    GlassImage shown;
    std::string pane;
    // Each attempt captures the pane anew and leaves the result in pane and shown, so the failure
    // messages and the last comparison use the latest capture.
    const auto showing = [&](const std::function<bool()>& condition) {
        return eventually(kShowTimeout, [&] {
            pane = run.pane();
            return paneGlass(pane, shown) && condition();
        });
    };
    EXPECT_TRUE(showing([&] { return shown == keyMap; })) << describeDifference(shown, keyMap);

    // A key stroke holds K1 for a while: its box turns blue, the status line names it, and
    // then it is released on its own.
    run.tmux("send-keys -t run 1");
    // Both signs must be present in the same capture, since the key is held only for a while.
    EXPECT_TRUE(showing([&] {
        return shown.at(kK1BoxU, kK1BoxV) == Rgb888{0, 0, 255} &&
               pane.find("held: K1") != std::string::npos;
    })) << pane;
    EXPECT_TRUE(showing([&] { return shown == keyMap; })) << describeDifference(shown, keyMap);

    run.tmux("send-keys -t run q");
    ASSERT_TRUE(eventually(kShowTimeout, [&] { return run.status().has_value(); }));
    EXPECT_EQ(run.status(), 0);
    const auto final = snapshot(out, "final");
    ASSERT_TRUE(final.has_value());
    // shown still holds the last capture before the quit, so the final snapshot is compared with
    // what the pane displayed.
    EXPECT_EQ(*final, shown) << describeDifference(shown, *final);
    // The program's standard output went where it was sent, the simulator said nothing.
    EXPECT_EQ(fileText(run.path("stdout.txt")).rfind("bcm2835 init success !!! \r\n", 0), 0u);
    EXPECT_EQ(fileText(run.path("stderr.txt")), "");
}

TEST(TerminalView, EveryWayOutRestoresTheTerminal) {
    if (!haveTmux()) {
        GTEST_SKIP() << "needs tmux (Debian package tmux)";
    }
    // The fields after the action are the exit status the shell reports and whether a final
    // snapshot is expected. A process ended by a signal is reported as 128 plus its number, so the
    // unhandled SIGQUIT gives 131 and leaves no snapshot.
    struct Case {
        const char* name;
        std::function<void(TmuxRun&)> end;
        int status;
        bool finalSnapshot;
    };
    const std::vector<Case> cases{
        {"ctrl-c", [](TmuxRun& run) { run.tmux("send-keys -t run C-c"); }, 0, true},
        {"sigterm", [](TmuxRun& run) { ::kill(run.pid(), SIGTERM); }, 0, true},
        // What closing the terminal sends ends the run as Ctrl-C does.
        {"sighup", [](TmuxRun& run) { ::kill(run.pid(), SIGHUP); }, 0, true},
        // A quit takes its usual course, with the terminal given back.
        {"sigquit", [](TmuxRun& run) { ::kill(run.pid(), SIGQUIT); }, 128 + SIGQUIT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmuxRun run(c.name);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(
            eventually(kStartTimeout, [&] { return run.alternateScreen() && run.pid() > 0; }));
        c.end(run);
        ASSERT_TRUE(eventually(kShowTimeout, [&] { return run.status().has_value(); }));
        EXPECT_EQ(run.status(), c.status) << fileText(run.path("stderr.txt"));
        EXPECT_FALSE(run.alternateScreen());
        // The script writes this file after the status, so it needs a wait of its own.
        ASSERT_TRUE(
            eventually(kShowTimeout, [&] { return !fileText(run.path("stty.txt")).empty(); }));
        const std::string settings = fileText(run.path("stty.txt"));
        // stty -a marks a setting that is off with a minus. The space after -echo keeps -echonl
        // and similar names, which are off in an ordinary terminal, from matching.
        EXPECT_EQ(settings.find("-icanon"), std::string::npos) << settings;
        EXPECT_EQ(settings.find("-echo "), std::string::npos) << settings;
        EXPECT_EQ(snapshot(run.path("out"), "final").has_value(), c.finalSnapshot);
    }
}

// Stopped and continued (Ctrl-Z and fg), the run finds the terminal as its shell left it,
// cooked; the view takes raw mode back and goes on reading its keys without waiting on any.
TEST(TerminalView, AStoppedAndContinuedRunKeepsReadingItsKeys) {
    if (!haveTmux()) {
        GTEST_SKIP() << "needs tmux (Debian package tmux)";
    }
    struct Case {
        const char* name;
        const char* keys;
    };
    for (const Case& c : {Case{"continued-q", "q"}, Case{"continued-ctrl-c", "C-c"}}) {
        SCOPED_TRACE(c.name);
        TmuxRun run(c.name);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(
            eventually(kStartTimeout, [&] { return run.alternateScreen() && run.pid() > 0; }));
        const pid_t pid = run.pid();
        // The state letter follows the command name, which stands in parentheses and may itself
        // hold spaces or parentheses, hence the search from the end: in "12 (a b) T 1" it finds T.
        // An unreadable entry gives a question mark.
        const auto state = [pid] {
            const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
            const std::size_t end = stat.rfind(')');
            return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
        };
        // SIGSTOP cannot be caught, so the program has no chance to restore the terminal. The test
        // sets it to cooked mode itself, as a shell would, and first waits until the process has
        // really stopped.
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(eventually(kShowTimeout, [&] { return state() == 'T'; }));
        int status = 0;
        const std::string terminal = run.paneTerminal();
        commandOutput("stty -F " + quoted(terminal) + " sane", status);
        ASSERT_EQ(status, 0) << terminal;
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        // The key may be sent only when raw mode is back: in cooked mode a q would wait in the
        // line buffer for Enter, and Ctrl-C would arrive as a signal instead of a byte.
        ASSERT_TRUE(eventually(kShowTimeout, [&] {
            const std::string settings = commandOutput("stty -a -F " + quoted(terminal), status);
            return settings.find("-icanon") != std::string::npos;
        })) << "raw mode did not come back";
        run.tmux(std::string("send-keys -t run ") + c.keys);
        ASSERT_TRUE(eventually(kShowTimeout, [&] { return run.status().has_value(); }))
            << "the key was not read";
        EXPECT_EQ(run.status(), 0) << fileText(run.path("stderr.txt"));
        EXPECT_TRUE(snapshot(run.path("out"), "final").has_value());
    }
}

}  // namespace
}  // namespace viewstest

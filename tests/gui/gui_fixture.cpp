#include "gui_fixture.h"

#include <map>
#include <ostream>

#include "DEV_Config.h"
#include "board.h"

namespace guitest {

namespace {

constexpr uint8_t kColumnAddress = 0x2A;
constexpr uint8_t kRowAddress = 0x2B;
constexpr uint8_t kMemoryWrite = 0x2C;

// The bytes the panel took, grouped by the command they follow.
struct Command {
    uint8_t command;
    std::vector<uint8_t> data;
};

std::vector<Command> commandsReceived() {
    std::vector<Command> commands;
    for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
        if (!byte.reached) {
            continue;
        }
        if (!byte.data) {
            commands.push_back({byte.wire, {}});
        } else if (!commands.empty()) {
            commands.back().data.push_back(byte.wire);
        }
    }
    return commands;
}

// The pixel coordinate of one address range of a one-pixel window.
int singleAddress(const Command& command, uint16_t offset) {
    EXPECT_EQ(command.data.size(), 4u);
    if (command.data.size() != 4) {
        return -1;
    }
    EXPECT_EQ(command.data[1], command.data[3]) << "window wider than one pixel";
    return static_cast<uint8_t>(command.data[1] - offset);
}

}  // namespace

void PrintTo(const Point& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ", 0x" << std::hex << point.colour << std::dec
         << ")";
}

std::vector<Point> pointLog() {
    const std::vector<Command> commands = commandsReceived();
    std::vector<Point> points;
    for (std::size_t i = 0; i < commands.size(); i += 3) {
        if (i + 2 >= commands.size() || commands[i].command != kColumnAddress ||
            commands[i + 1].command != kRowAddress || commands[i + 2].command != kMemoryWrite) {
            ADD_FAILURE() << "traffic other than single-pixel writes at command " << i;
            break;
        }
        const std::vector<uint8_t>& pixel = commands[i + 2].data;
        EXPECT_EQ(pixel.size(), 2u) << "one pixel per window";
        if (pixel.size() < 2) {
            break;
        }
        points.push_back({singleAddress(commands[i], sLCD_DIS.xOffset),
                          singleAddress(commands[i + 1], sLCD_DIS.yOffset),
                          static_cast<Rgb565>(pixel[0] << 8 | pixel[1])});
    }
    return points;
}

std::set<std::pair<int, int>> written(const std::vector<Point>& points) {
    std::set<std::pair<int, int>> result;
    for (const Point& p : points) {
        result.insert({p.x, p.y});
    }
    return result;
}

std::string picture(const std::vector<Point>& points, int left, int top, int width, int height,
                    Rgb565 foreground) {
    std::map<std::pair<int, int>, Rgb565> last;
    for (const Point& p : points) {
        last[{p.x, p.y}] = p.colour;
    }
    std::string text;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const auto found = last.find({x, y});
            text += found == last.end() ? '.' : found->second == foreground ? '#' : 'o';
        }
        text += '\n';
    }
    return text;
}

std::string picture(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) {
        text += row + '\n';
    }
    return text;
}

void GuiTest::SetUp() {
    boardsim::reset();
    boardsim::Settings settings;
    settings.out.clear();
    settings.keys.clear();
    boardsim::configure(settings);
    ::testing::internal::CaptureStdout();
    const int started = DEV_ModuleInit();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 0);
    LCD_Init(SCAN_DIR_DFT);
    boardsim::clearLogs();
}

void GuiTest::TearDown() {
    boardsim::reset();
}

}  // namespace guitest

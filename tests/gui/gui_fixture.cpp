#include "gui_fixture.h"

#include <map>
#include <ostream>
#include <utility>

#include "DEV_Config.h"
#include "board.h"

namespace guitest {

namespace {

constexpr uint8_t kColumnAddress = 0x2A;
constexpr uint8_t kRowAddress = 0x2B;
constexpr uint8_t kMemoryWrite = 0x2C;

// The pixel coordinate of one address range of a one-pixel window.
int singleAddress(const std::vector<uint8_t>& range, uint16_t offset) {
    if (range.size() != 4 || range[1] != range[3]) {
        ADD_FAILURE() << "address range other than one pixel";
        return -1;
    }
    return static_cast<uint8_t>(range[1] - offset);
}

// Collects points from the commands of the byte log as each one ends.
class PointDecoder {
  public:
    void command(uint8_t byte) {
        finish();
        command_ = byte;
        data_.clear();
    }
    void data(uint8_t byte) { data_.push_back(byte); }

    void finish() {
        switch (command_) {
            case kColumnAddress:
                column_ = singleAddress(data_, sLCD_DIS.xOffset);
                break;
            case kRowAddress:
                row_ = singleAddress(data_, sLCD_DIS.yOffset);
                break;
            case kMemoryWrite:
                if (column_ < 0 || row_ < 0 || data_.size() != 2) {
                    ADD_FAILURE() << "memory write without a one-pixel window and one pixel";
                } else {
                    points_.push_back(
                        {column_, row_, static_cast<Rgb565>(data_[0] << 8 | data_[1])});
                }
                column_ = row_ = -1;
                break;
            case kNone:
                break;
            default:
                ADD_FAILURE() << "unexpected command " << int{command_};
        }
        command_ = kNone;
    }
    std::vector<Point>& points() { return points_; }

  private:
    static constexpr uint8_t kNone = 0x00;
    uint8_t command_ = kNone;
    std::vector<uint8_t> data_;
    int column_ = -1;
    int row_ = -1;
    std::vector<Point> points_;
};

}  // namespace

void PrintTo(const Point& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ", 0x" << std::hex << point.colour << std::dec
         << ")";
}

std::vector<Point> pointLog() {
    PointDecoder decoder;
    for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
        if (!byte.reached) {
            continue;
        }
        if (byte.data) {
            decoder.data(byte.wire);
        } else {
            decoder.command(byte.wire);
        }
    }
    decoder.finish();
    return std::move(decoder.points());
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

std::string picture(std::string_view rows) {
    std::string text(rows);
    for (char& c : text) {
        c = c == ' ' ? '\n' : c;
    }
    return text + '\n';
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

// SPDX-License-Identifier: MIT
#include <algorithm>

#include "DEV_Config.h"
#include "LCD_FramePacer.h"
#include "board_choice.h"

uint32_t FramePacer::waitNextFrame() {
    const uint64_t now = lcdboard::activeBoard().nowNs();
    if (!started_) {
        started_ = true;
        beatNs_ = now;
    }
    beatNs_ += periodNs_;
    if (now >= beatNs_) {
        const uint64_t late = periodNs_ == 0 ? 0 : (now - beatNs_) / periodNs_;
        beatNs_ = now;
        return static_cast<uint32_t>(std::min<uint64_t>(late, UINT32_MAX));
    }
    const uint64_t waitNs = beatNs_ - now;
    // A failed sleep is the device layer's to report (DEV_LastError), as for every DEV_ call.
    DEV_Delay_ms(static_cast<uint32_t>((waitNs + 999'999) / 1'000'000));
    return 0;
}

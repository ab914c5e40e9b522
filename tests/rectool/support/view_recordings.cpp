/*
 * Builds two long recordings by chaining Series calls, whose block counts and shifts must agree
 * with the constants in the header.
 */
#include "rectool/support/view_recordings.h"

#include <vector>

void saveDay(const std::string& path) {
    // The blocks add up to 1440 minutes and the shifts to 155 s, which gives kDayEnd.
    Series()
        .blocks(300, 600)
        .shift(5000)
        .blocks(400, 600)
        .shift(30000)
        .blocks(400, 600)
        .shift(120000)
        .blocks(340, 600)
        .save(path);
}

void saveField(const std::string& path) {
    Series series(kDay1 + 21 * 3600000);
    series.blocks(60, 600).shift(600000).blocks(30, 600).shift(-5000).blocks(30, 600).damaged(600);
    BlockFields alarm;
    alarm.alarms[1] = 1;
    series.block(600, alarm).block(600, alarm);
    std::vector<std::int16_t> clipped;
    for (int i = 0; i < 600; ++i) {
        // In every 60 samples, three are at the maximum and three at the minimum; the rest hold i.
        const std::int16_t wave = static_cast<std::int16_t>(i % 60 < 3   ? 32767
                                                            : i % 60 < 6 ? -32768
                                                                         : i);
        clipped.push_back(wave);
        clipped.push_back(static_cast<std::int16_t>(i % 7));
    }
    series.samples(clipped);
    BlockFields bit0;
    bit0.statusFlags = 1;
    series.block(600, bit0).block(600, bit0).block(600, bit0);
    series.blocks(120, 600).save(path);
}

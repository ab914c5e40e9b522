/*
 * Calls the header phase directly inside gtest's stdout capture, so that its report stays out of
 * the test's output.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <optional>

#include "extract/header_phase.h"

// The header phase in this process, on channel 1, its report discarded.
inline std::optional<rec2txt::Recording> openQuietly(const std::string& recording,
                                                     const std::string& output) {
    UserSelections selections;
    selections.channel = 1;
    testing::internal::CaptureStdout();
    std::optional<rec2txt::Recording> opened =
        openRecording(recording.c_str(), output.c_str(), selections);
    // Ends the capture, as gtest allows one stdout capturer at a time.
    testing::internal::GetCapturedStdout();
    return opened;
}

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "recording/header.h"

// The header phase in this process, on channel 1, its report discarded.
inline RecordingFile openQuietly(const std::string& recording, const std::string& output) {
    UserSelections selections;
    selections.channel = 1;
    testing::internal::CaptureStdout();
    RecordingFile opened = openRecording(recording.c_str(), output.c_str(), selections);
    testing::internal::GetCapturedStdout();
    return opened;
}

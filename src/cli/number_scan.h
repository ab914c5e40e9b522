#pragma once

// The converter scans numbers with the recording library's scanner, which
// also reads the time texts that every tool accepts.
#include "recording/number_scan.h"

using rec2txt::detail::scanFloat;
using rec2txt::detail::scanInt32;
using rec2txt::detail::ScanResult;

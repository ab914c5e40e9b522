#pragma once

// The converter scans numbers with the recording library's scanner, which
// also reads the time texts that every tool accepts.
#include "rec2txt/converter/number_scan.h"

using rec2txt::scanFloat;
using rec2txt::scanInt32;
using rec2txt::ScanResult;

#pragma once

// The recording library's core: reading recordings and placing their
// blocks on the time line. The converter's own rules are in
// rec2txt/converter/.
#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"
#include "rec2txt/error.h"
#include "rec2txt/format.h"
#include "rec2txt/header.h"
#include "rec2txt/iso_time.h"
#include "rec2txt/recording.h"
#include "rec2txt/result.h"
#include "rec2txt/resync.h"
#include "rec2txt/timeline.h"
#include "rec2txt/timeline_reader.h"

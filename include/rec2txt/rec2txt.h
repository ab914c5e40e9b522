#pragma once

// The whole recording library.
#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"
#include "rec2txt/error.h"
#include "rec2txt/format.h"
#include "rec2txt/header.h"
#include "rec2txt/pipeline.h"
#include "rec2txt/planned_item.h"
#include "rec2txt/recording.h"
#include "rec2txt/result.h"
#include "rec2txt/resync.h"
#include "rec2txt/same_file.h"
#include "rec2txt/sample_text.h"
#include "rec2txt/tick_window.h"
#include "rec2txt/time_text.h"
#include "rec2txt/timeline.h"

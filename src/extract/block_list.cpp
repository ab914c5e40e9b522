#include "extract/block_list.h"

#include <new>

void BlockList::add(const rec2txt::TickPass& pass) {
    if (full_) {
        return;
    }
    if (blocks_.empty()) {
        start_ = pass.placeOfBlock();
    }
    // The list is a help, never a need: without room the pass reads on.
    try {
        if (blocks_.capacity() == 0) {
            blocks_.reserve(kMostListedBlocks);  // untouched until used
        }
    } catch (const std::bad_alloc&) {
        full_ = true;
        return;
    }
    if (blocks_.size() == kMostListedBlocks) {
        full_ = true;
        return;
    }
    blocks_.push_back({pass.block().info, pass.block().sampleCount});
}

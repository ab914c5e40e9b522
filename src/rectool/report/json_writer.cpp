/*
 * Turns a run of calls into indented JSON text that goes straight to the sink. The state kept is a
 * stack of open brackets, each with its entry count, and a flag for a key that awaits its value.
 * Values, keys and opening brackets all pass through beforeValue, which settles the comma and line
 * break, so callers must give each key exactly one value and each open its matching close.
 */
#include "rectool/report/json_writer.h"

#include <nlohmann/json.hpp>
#include <string>

namespace rectool {

void JsonWriter::newLine(std::size_t depth) {
    out_.write("\n");
    const std::string indent(2 * depth, ' ');
    out_.write(indent);
}

// A value in an array goes on a line of its own; after a key, on its line.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!levels_.empty()) {
        // The count rises for the first entry too, which takes no comma; close reads it to tell an
        // empty container.
        if (levels_.back().entries++ > 0) {
            out_.write(",");
        }
        newLine(levels_.size());
    }
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    writeString(name);
    out_.write(": ");
    afterKey_ = true;
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_.write(std::string_view(&bracket, 1));
    levels_.push_back({});
}

void JsonWriter::close(char bracket) {
    const bool empty = levels_.back().entries == 0;
    // The pop comes before newLine so that the bracket lines up with the parent's depth; an empty
    // container stays on one line, as [] or {}.
    levels_.pop_back();
    if (!empty) {
        newLine(levels_.size());
    }
    out_.write(std::string_view(&bracket, 1));
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    out_.write(std::to_string(number));
}

void JsonWriter::value(std::uint64_t number) {
    beforeValue();
    out_.write(std::to_string(number));
}

void JsonWriter::value(double number) {
    beforeValue();
    // The library's dump gives text that reads back as the same double, and null for NaN or
    // infinity, which JSON cannot express.
    out_.write(nlohmann::ordered_json(number).dump());
}

void JsonWriter::value(bool flag) {
    beforeValue();
    out_.write(flag ? "true" : "false");
}

// A path need not be UTF-8; its bytes that are not become U+FFFD.
void JsonWriter::writeString(std::string_view text) {
    out_.write(nlohmann::ordered_json(std::string(text))
                   .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    writeString(text);
}

void JsonWriter::null() {
    beforeValue();
    out_.write("null");
}

}  // namespace rectool

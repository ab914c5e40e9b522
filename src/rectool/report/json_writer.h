#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rectool/output/sink.h"

// A JSON document written as it is made, laid out as nlohmann's dump with
// an indent of 2 lays it out, so that a report of millions of entries needs
// no document in memory.

namespace rectool {

class JsonWriter {
  public:
    explicit JsonWriter(Sink& out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // The key of the next value in an object.
    void key(std::string_view name);

    void value(std::int64_t number);
    void value(std::uint64_t number);
    void value(std::int32_t number) { value(std::int64_t{number}); }
    void value(std::uint32_t number) { value(std::uint64_t{number}); }
    void value(std::uint16_t number) { value(std::uint64_t{number}); }
    void value(std::int16_t number) { value(std::int64_t{number}); }
    void value(double number);
    void value(bool flag);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void null();
    // A key and its value, the entry of an object.
    template <typename Value>
    void field(std::string_view name, const Value& v) {
        key(name);
        value(v);
    }

  private:
    struct Level {
        std::size_t entries = 0;
    };
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newLine(std::size_t depth);
    void writeString(std::string_view text);

    Sink& out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace rectool

#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "rectool/output/sink.h"

// Small pieces of HTML writing shared by the parts of the page.

namespace rectool {

// Text made safe inside an element or a quoted attribute.
[[nodiscard]] std::string escape(const std::string& text);

// Text as a JSON string, safe inside a <script>: quotes, backslashes and
// control characters escaped, and "<" as \u003c, so that nothing in it
// can end the script.
[[nodiscard]] std::string jsonString(const std::string& text);

// printf into a string.
[[gnu::format(printf, 1, 2)]] [[nodiscard]] std::string format(const char* pattern, ...);

// Bytes as base64 with the URL-safe alphabet ('-' and '_'), without padding,
// written in pieces: no '/' can then make the page look as if it pointed
// somewhere.
void writeBase64(std::span<const std::uint8_t> bytes, Sink& out);

}  // namespace rectool

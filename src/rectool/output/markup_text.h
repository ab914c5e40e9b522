#pragma once

#include <string>
#include <string_view>

// Text as HTML and XML hold it, for the page and the station's documents.

namespace rectool {

// The text with &, <, > and " written as references, so that it may stand
// in an element or in an attribute in double quotes; with lineBreaks, line
// breaks and tabs too, which XML would read as blanks in an attribute.
[[nodiscard]] std::string markupEscaped(std::string_view text, bool lineBreaks = false);

}  // namespace rectool

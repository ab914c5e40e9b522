#pragma once

#include <string>
#include <string_view>

// Text as XML holds it, for the station part's messages and documents.

namespace rectool {

// The text with &, <, > and " written as references, so that it may stand
// in an element or in an attribute in double quotes; line breaks and tabs
// in attributes too, which XML would otherwise read as blanks.
[[nodiscard]] std::string xmlEscaped(std::string_view text);

}  // namespace rectool

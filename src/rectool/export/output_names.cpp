#include "rectool/export/output_names.h"

#include "rec2txt/iso_time.h"

namespace rectool {

std::string fileTime(rec2txt::UnixMs t) {
    std::string text;
    for (const char c : rec2txt::isoTime(t)) {
        if (c != '-' && c != ':') {
            text += c;
        }
    }
    return text;
}

namespace {

void replaceAll(std::string& text, const std::string& field, const std::string& value) {
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size())) {
        text.replace(at, field.size(), value);
    }
}

}  // namespace

std::string expandPattern(const std::string& pattern, const OutputFields& fields) {
    std::string name = pattern;
    replaceAll(name, "{channel}", std::to_string(fields.channel));
    replaceAll(name, "{segment}", std::to_string(fields.segment));
    replaceAll(name, "{start}", fileTime(fields.start));
    return name;
}

std::string expandPattern(const std::string& pattern, const OutputFields& fields,
                          const std::string& code) {
    std::string withCode = pattern;
    replaceAll(withCode, "{code}", code);
    return expandPattern(withCode, fields);
}

std::string sacPatternProblem(const std::string& pattern, std::size_t channelCount) {
    if (channelCount > 1 && !patternHas(pattern, "{code}") && !patternHas(pattern, "{channel}")) {
        return "--output-pattern must hold {code} or {channel} for several channels of SAC files";
    }
    if (!patternHas(pattern, "{segment}") && !patternHas(pattern, "{start}")) {
        return "--output-pattern must hold {segment} or {start}: a SAC file holds one segment";
    }
    return {};
}

bool patternHas(const std::string& pattern, const char* field) {
    return pattern.find(field) != std::string::npos;
}

std::string patternFromPath(const std::string& path, const char* field) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    if (!hasExtension) {
        return path + "-" + field;
    }
    return path.substr(0, dot) + "-" + field + path.substr(dot);
}

}  // namespace rectool

// The manual page against the program's own messages. The page quotes every
// console message between \(lq and \(rq, variable parts in italics, and shows
// console transcripts in .EX blocks that follow the comment line `.\" console CASE`.
// Each quoted message and transcript line must be a text that a message of
// the sources prints (a printf directive there stands for one word of the
// page, a %s for any text), and each message of the sources must be quoted
// or shown in the page. A message is a string literal with a word in it.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "docs/manual_page.h"
#include "support/text_file.h"

namespace {

const std::filesystem::path kSourceDir = REC2TXT_SOURCE_DIR;

// --- The sources: every string literal, adjacent literals joined. ---

std::size_t skipComment(const std::string& code, std::size_t at) {
    if (code.compare(at, 2, "//") == 0) {
        const std::size_t end = code.find('\n', at);
        return end == std::string::npos ? code.size() : end;
    }
    if (code.compare(at, 2, "/*") == 0) {
        const std::size_t end = code.find("*/", at + 2);
        return end == std::string::npos ? code.size() : end + 2;
    }
    return at;
}

// Skips blanks and comments; returns the position of the next token.
std::size_t skipSpace(const std::string& code, std::size_t at) {
    for (;;) {
        while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])) != 0) {
            ++at;
        }
        const std::size_t next = skipComment(code, at);
        if (next == at) {
            return at;
        }
        at = next;
    }
}

// Reads the literal whose opening quote is at `at`, unescaped; moves `at`
// past its closing quote.
std::string readLiteral(const std::string& code, std::size_t& at) {
    std::string value;
    for (++at; at < code.size() && code[at] != '"'; ++at) {
        if (code[at] != '\\') {
            value += code[at];
            continue;
        }
        const char escaped = code[++at];
        switch (escaped) {
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'x': {
                std::size_t digits = 0;
                value += static_cast<char>(std::stoi(code.substr(at + 1, 2), &digits, 16));
                at += digits;
                break;
            }
            default:
                value += escaped;  // \\, \", \' and the like
        }
    }
    ++at;
    return value;
}

std::vector<std::string> literalsOf(const std::string& code) {
    std::vector<std::string> literals;
    bool lineStart = true;
    for (std::size_t at = 0; at < code.size();) {
        const std::size_t afterComment = skipComment(code, at);
        if (afterComment != at) {
            at = afterComment;
            continue;
        }
        const char c = code[at];
        if (lineStart && c == '#') {  // a preprocessor line: include paths are no messages
            at = code.find('\n', at);
            at = at == std::string::npos ? code.size() : at;
            continue;
        }
        if (c == '\n') {
            lineStart = true;
            ++at;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            lineStart = false;
        }
        if (c == '\'' && at > 0 && std::isalnum(static_cast<unsigned char>(code[at - 1])) != 0) {
            ++at;  // a digit separator
            continue;
        }
        if (c == '\'') {  // a character literal
            at = code.find('\'', at + (code[at + 1] == '\\' ? 3 : 2)) + 1;
            continue;
        }
        if (c != '"') {
            ++at;
            continue;
        }
        std::string literal = readLiteral(code, at);
        for (std::size_t next = skipSpace(code, at); next < code.size() && code[next] == '"';
             next = skipSpace(code, at)) {
            at = next;
            literal += readLiteral(code, at);
        }
        literals.push_back(literal);
    }
    return literals;
}

// A literal as it shows on the console: line ends around it and blanks at
// its end dropped, blanks at its start kept.
std::string asLine(std::string text) {
    const std::size_t first = text.find_first_not_of("\r\n");
    text.erase(0, first == std::string::npos ? text.size() : first);
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

const std::regex kDirective(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|z|j|t)?[diouxXcsfeEgGp])");

// A pattern that matches the texts the literal prints, and the page's
// italic placeholders in place of its directives.
std::regex patternOf(const std::string& literal) {
    static const std::regex metaCharacter(R"([.^$|()\[\]{}*+?\\])");
    std::string pattern;
    std::size_t from = 0;
    auto addText = [&](const std::string& text) {
        pattern += std::regex_replace(text, metaCharacter, R"(\$&)");
    };
    for (std::sregex_iterator it(literal.begin(), literal.end(), kDirective), end; it != end;
         ++it) {
        addText(literal.substr(from, static_cast<std::size_t>(it->position()) - from));
        // A number or a character is one word of the page; a string may be several.
        pattern += literal[static_cast<std::size_t>(it->position() + it->length()) - 1] == 's'
                       ? ".+"
                       : "[^ ]+";
        from = static_cast<std::size_t>(it->position() + it->length());
    }
    addText(literal.substr(from));
    return std::regex(std::regex_replace(pattern, std::regex("%%"), "%"));
}

// A console message, not a bare format, a mode or an option string: it has
// a word besides its directives.
bool isMessage(const std::string& literal) {
    static const std::regex word("[A-Za-z]{3,}");
    return std::regex_search(std::regex_replace(literal, kDirective, ""), word);
}

struct SourceText {
    std::string literal;  // as a console line
    std::string file;
    std::regex pattern;
};

// The converter's own sources; the recording library prints nothing.
std::vector<std::filesystem::path> converterSources() {
    std::vector<std::filesystem::path> files;
    for (const char* part : {"cli", "extract"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(kSourceDir / "src" / part)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::vector<SourceText> sourceTexts() {
    std::vector<SourceText> texts;
    for (const std::filesystem::path& path : converterSources()) {
        const std::string extension = path.extension().string();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        for (const std::string& literal : literalsOf(readText(path))) {
            const std::string line = asLine(literal);
            if (isMessage(line)) {
                texts.push_back({line, path.filename().string(), patternOf(line)});
            }
        }
    }
    return texts;
}

// --- The manual page: quoted messages and console transcript lines. ---

struct PageText {
    std::string text;
    int line;
};

std::vector<PageText> pageTexts() {
    std::istringstream page(readText(kManualPage));
    std::vector<PageText> texts;
    std::string line;
    bool inConsole = false;
    for (int number = 1; std::getline(page, line); ++number) {
        const std::string where = "rec2txt.1.in:" + std::to_string(number);
        if (line.rfind(".\\\" console ", 0) == 0) {
            inConsole = true;
            continue;
        }
        if (inConsole) {
            if (line == ".EE") {
                inConsole = false;
            } else if (line.empty() || line[0] != '.') {
                const std::string text = asLine(unescapeRoff(line, where));
                if (!text.empty()) {
                    texts.push_back({text, number});
                }
            }
            continue;
        }
        if (line.rfind(".\\\"", 0) == 0) {
            continue;  // a comment
        }
        for (std::size_t open = line.find("\\(lq"); open != std::string::npos;
             open = line.find("\\(lq", open)) {
            const std::size_t close = line.find("\\(rq", open);
            if (close == std::string::npos) {
                throw std::runtime_error("quotation not closed on its line at " + where);
            }
            texts.push_back({unescapeRoff(line.substr(open + 4, close - open - 4), where), number});
            open = close + 4;
        }
    }
    return texts;
}

TEST(ManPage, QuotesOnlyMessagesThatTheProgramPrints) {
    const std::vector<SourceText> sources = sourceTexts();
    const std::vector<PageText> page = pageTexts();
    ASSERT_FALSE(page.empty());
    for (const PageText& quoted : page) {
        bool printed = false;
        for (const SourceText& source : sources) {
            printed = printed || std::regex_match(quoted.text, source.pattern);
        }
        EXPECT_TRUE(printed) << "rec2txt.1.in:" << quoted.line << " quotes a text the program "
                             << "does not print: " << quoted.text;
    }
}

TEST(ManPage, QuotesEveryMessageOfTheProgram) {
    const std::vector<SourceText> sources = sourceTexts();
    const std::vector<PageText> page = pageTexts();
    ASSERT_FALSE(sources.empty());
    for (const SourceText& source : sources) {
        bool quoted = false;
        for (const PageText& text : page) {
            quoted = quoted || std::regex_match(text.text, source.pattern);
        }
        EXPECT_TRUE(quoted) << source.file << " prints a message the manual page does not "
                            << "quote: " << source.literal;
    }
}

}  // namespace

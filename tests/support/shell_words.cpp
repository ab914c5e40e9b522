/*
 * Splits a command line in one pass over its characters, with quote holding the open quote mark,
 * or 0 outside quotes.
 */
#include "support/shell_words.h"

std::vector<std::string> shellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
            if (quote != 0) {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Set by the quote itself, so '' yields an empty word, while a"b c"d becomes the
            // single word ab cd.
            inWord = true;
        } else if (c != ' ') {
            word += c;
            inWord = true;
        } else if (inWord) {
            words.push_back(word);
            word.clear();
            inWord = false;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

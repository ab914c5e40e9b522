/*
 * Checks convertTime, which reads a text into milliseconds, and timeTick2String and makeTimeStr,
 * which write a number as text into a buffer of the test. Tables of cases feed parameterized
 * tests, so a new case needs only a new row. The convertTime tests go through convertCapturing,
 * because its printed output counts as much as its result: nothing on success, one message on
 * refusal.
 */
#include "cli/time_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TimeCase {
    std::string text;
    std::int64_t millis;
};

// Must stay in the namespace of its type, where GoogleTest finds it by argument-dependent lookup
// to name a failing case.
void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

// Captures what convertTime prints on standard output.
std::optional<std::int64_t> convertCapturing(const std::string& text, std::string& printed) {
    // Nothing may assert until the capture ends, or the failure report would land in printed
    // instead of the test log.
    testing::internal::CaptureStdout();
    const std::optional<std::int64_t> result = convertTime(text.c_str());
    printed = testing::internal::GetCapturedStdout();
    return result;
}

class ConvertTimeValue : public testing::TestWithParam<TimeCase> {};

TEST_P(ConvertTimeValue, GivesMillisecondsSilently) {
    std::string printed;
    const std::optional<std::int64_t> result = convertCapturing(GetParam().text, printed);
    // ASSERT leaves the test here, before the next line could dereference an empty optional, and
    // shows the refusal that was printed.
    ASSERT_TRUE(result.has_value()) << printed;
    EXPECT_EQ(*result, GetParam().millis);
    EXPECT_EQ(printed, "");
}

// The last non-empty field is seconds: 10:30:05.25 is 36000000 + 1800000 + 5250 = 37805250. The
// float nearest to 0.010 lies just below it, so cutting to whole milliseconds gives 9, while
// 59.999999 already rounds up to 60 as a float. Just below 2^31 floats are 128 apart, so
// 2147483583 becomes 2147483520. Minutes are read as a whole number, so 1.5:30 is 60 + 30 seconds.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConvertTimeValue,
    testing::Values(TimeCase{"10:30:05.25", 37805250}, TimeCase{"12:34:56.789", 45296789},
                    TimeCase{"23:59:59.999", 86399999}, TimeCase{"1.5", 1500},
                    TimeCase{"2:30", 150000},
                    // single-precision seconds: a fraction of a millisecond is dropped
                    TimeCase{"1:02:03.004", 3723003}, TimeCase{"0.001", 1},
                    TimeCase{"10:00:00.3", 36000300}, TimeCase{"0.010", 9}, TimeCase{"0.005", 4},
                    TimeCase{"59.9999", 59999}, TimeCase{"59.999999", 60000},
                    // carries, and nothing limited to one day
                    TimeCase{"0:90", 90000}, TimeCase{"90:00", 5400000},
                    TimeCase{"1:60:60", 7260000}, TimeCase{"0:0:3600", 3600000},
                    TimeCase{"24:00:00", 86400000}, TimeCase{"25:00:00", 90000000},
                    // empty fields are skipped
                    TimeCase{"10::5", 605000}, TimeCase{"10:30:", 630000}, TimeCase{":30", 30000},
                    TimeCase{"30:", 30000},
                    // what the number scans take and leave
                    TimeCase{"12abc", 12000}, TimeCase{"+5", 5000}, TimeCase{".5", 500},
                    TimeCase{"1e3", 1000000}, TimeCase{"1.5:30", 90000}, TimeCase{"0:00:00", 0},
                    // negative fields
                    TimeCase{"-1:00", -60000}, TimeCase{"-1:30", 30000},
                    TimeCase{"-1:-1:-1", -3661000}, TimeCase{"-0.001", -1},
                    // the largest hours whose seconds of the day still fit 32 bits
                    TimeCase{"596523:14:07", 2147483647000},
                    // the seconds below a minute are added after the 32-bit test
                    TimeCase{"596523:14:59", 2147483699000},
                    // the extremes of single-precision seconds that are taken
                    TimeCase{"2147483583", 2147483520000},
                    TimeCase{"-2147483648", -2147483648000}));

struct RefusalCase {
    std::string text;
    std::string message;
};

// Shows at most 20 characters, since one case is 100000 long and would flood the log.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << '"' << c.text.substr(0, 20) << (c.text.size() > 20 ? "..." : "") << '"';
}

class ConvertTimeRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ConvertTimeRefusal, PrintsOneMessageAndGivesNoValue) {
    std::string printed;
    EXPECT_FALSE(convertCapturing(GetParam().text, printed).has_value());
    // Comparing the whole output, line end included, also catches a second message.
    EXPECT_EQ(printed, GetParam().message + "\n");
}

// Expected for a text refused as a whole: no field, more than three, or too long. The other three
// name the failing field.
const std::string kInvalid = "Invalid Time String";
const std::string kHours = "Invalid Time String -- Could not get hours";
const std::string kMinutes = "Invalid Time String -- Could not get minutes";
const std::string kSeconds = "Invalid Time String -- Could not get seconds";

// 596523 hours and 15 minutes are 2147482800 + 900 = 2147483700 seconds, 53 above the signed
// 32-bit limit, and the hours are blamed for the sum. 35791395 minutes give the same total, but
// they exceed the limit by themselves, so the minutes are named.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConvertTimeRefusal,
    testing::Values(RefusalCase{"", kInvalid}, RefusalCase{":", kInvalid},
                    RefusalCase{":::", kInvalid}, RefusalCase{"1:2:3:4", kInvalid},
                    RefusalCase{"abc", kSeconds}, RefusalCase{"x:10", kMinutes},
                    RefusalCase{"10:xx:5", kMinutes}, RefusalCase{"x:10:5", kHours},
                    RefusalCase{"1:2:x", kSeconds},
                    // the first field that fails is the one reported
                    RefusalCase{"x:y:z", kHours},
                    // a field of white space only is refused like any field without a number
                    RefusalCase{" ", kSeconds}, RefusalCase{"1: :5", kMinutes},
                    // texts longer than the 249 characters the working copy holds
                    RefusalCase{std::string(250, '1'), kInvalid},
                    RefusalCase{std::string(100000, ':'), kInvalid},
                    // values that leave 32 bits, and seconds that are no finite number
                    RefusalCase{"inf", kSeconds}, RefusalCase{"nan", kSeconds},
                    RefusalCase{"1e40", kSeconds}, RefusalCase{"3e9", kSeconds},
                    RefusalCase{"2147483648:0", kMinutes}, RefusalCase{"2147483647:60", kMinutes},
                    RefusalCase{"99999999999:0:0", kHours}, RefusalCase{"596524:0:0", kHours},
                    RefusalCase{"2147483647:60:0", kHours}, RefusalCase{"2147483584", kSeconds},
                    RefusalCase{"596523:15:00", kHours}, RefusalCase{"0:35791395:0", kMinutes}));

TEST(ConvertTime, TakesTheLongestTextThatFits) {
    std::string printed;
    // Leading zeros add length without changing the value; one more character would make the
    // length of 250 that is refused above.
    const std::string text = std::string(245, '0') + "1.25";  // 249 characters
    EXPECT_EQ(convertCapturing(text, printed), 1250);
}

TEST(ConvertTime, LeavesTheCallersTextAsItWas) {
    char text[] = "1:2:3";
    std::string printed;
    convertCapturing(text, printed);
    EXPECT_STREQ(text, "1:2:3");
}

struct TickCase {
    TimeTick tick;
    std::string text;
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.tick;
}

class TickText : public testing::TestWithParam<TickCase> {};

TEST_P(TickText, WritesHoursMinutesSecondsMillis) {
    char text[40];
    timeTick2String(GetParam().tick, text);
    EXPECT_EQ(std::string(text), GetParam().text);
}

// Hours are neither padded nor wrapped at a day. The last row is the largest unsigned 32-bit
// value: 1193 hours take 4294800000, and the remaining 167295 are 2 minutes and 47.295 seconds.
INSTANTIATE_TEST_SUITE_P(Ticks, TickText,
                         testing::Values(TickCase{0, "0:00:00.000"}, TickCase{1, "0:00:00.001"},
                                         TickCase{37805250, "10:30:05.250"},
                                         TickCase{86400000, "24:00:00.000"},
                                         TickCase{4294967295U, "1193:02:47.295"}));

TEST(TickText, FitsItsLargestTickInFifteenBytes) {
    // 14 characters and the terminating zero.
    char text[15];
    timeTick2String(4294967295U, text);
    EXPECT_EQ(std::string(text), "1193:02:47.295");
}

struct CalendarCase {
    std::int32_t seconds;
    std::string text;
};

void PrintTo(const CalendarCase& c, std::ostream* os) {
    *os << c.seconds;
}

class CalendarText : public testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarText, WritesUtcDateAndTime) {
    char text[40];
    makeTimeStr(GetParam().seconds, text);
    EXPECT_EQ(std::string(text), GetParam().text);
}

// The rows sit on edges: the last second of 1999, the leap day 59 days into 2000, the largest
// signed 32-bit value, and one second before 1970.
INSTANTIATE_TEST_SUITE_P(Seconds, CalendarText,
                         testing::Values(CalendarCase{0, "01/01/70 00:00:00"},
                                         CalendarCase{946684799, "12/31/99 23:59:59"},
                                         CalendarCase{951782400, "02/29/00 00:00:00"},
                                         CalendarCase{1262304000, "01/01/10 00:00:00"},
                                         CalendarCase{2147483647, "01/19/38 03:14:07"},
                                         CalendarCase{-1, "12/31/69 23:59:59"}));

}  // namespace

// An output gathers short pieces and writes long ones from where they are:
// whatever the mix, the bytes come out in order, each once, through a pipe
// and into a file that takes only part of a write; after a failed write
// nothing more is written and the failure is kept.

#include "rectool/output/output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pieces of 1 byte to 300 KB, each of its own bytes.
std::vector<std::string> pieces() {
    std::vector<std::string> all;
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{70}, std::size_t{65535}, std::size_t{65536}, std::size_t{3},
          std::size_t{300000}, std::size_t{1048576}, std::size_t{5000}, std::size_t{131072}}) {
        std::string piece(length, '\0');
        for (std::size_t k = 0; k < length; ++k) {
            piece[k] = static_cast<char>('a' + (k * 7 + all.size()) % 26);
        }
        all.push_back(piece);
    }
    return all;
}

TEST(Output, WritesEveryPieceInOrderThroughAPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string read;
    std::thread reader([&] {
        char chunk[997];
        for (ssize_t got = 0; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
            read.append(chunk, static_cast<std::size_t>(got));
        }
    });
    std::string expected;
    {
        rectool::Output output(ends[1], true);
        for (int round = 0; round < 3; ++round) {
            for (const std::string& piece : pieces()) {
                output.write(piece);
                expected += piece;
            }
        }
        EXPECT_TRUE(output.close());
        EXPECT_EQ(output.written(), expected.size());
    }
    reader.join();
    close(ends[0]);
    EXPECT_TRUE(read == expected) << read.size() << " bytes read of " << expected.size();
}

// A file size limit cuts a write short at the limit, and fails the next.
TEST(Output, AWriteCutShortGoesOnWhereItWasCut) {
    std::string all;
    for (const std::string& piece : pieces()) {
        all += piece;
    }
    char name[] = "/tmp/rectool-output-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // Inside the first long piece, inside gathered bytes, and in a later piece.
    for (const std::size_t limit : {std::size_t{65600}, std::size_t{100}, std::size_t{1500000}}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{limit, limit};
            setrlimit(RLIMIT_FSIZE, &size);
            rectool::Output output = rectool::Output::create(name);
            for (const std::string& piece : pieces()) {
                output.write(piece);
            }
            const bool cut = !output.close() && output.error() == EFBIG;
            _exit(cut && output.written() == limit ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "limit " << limit;
        std::ifstream in(name, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(written == all.substr(0, limit)) << "limit " << limit;
    }
    unlink(name);
}

TEST(Output, KeepsTheFirstFailureAndWritesNothingAfterIt) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    rectool::Output output(ends[1], true);
    output.write(std::string(70, 'x'));  // gathered
    output.write(std::string(200000, 'y'));
    EXPECT_EQ(output.error(), EPIPE);
    EXPECT_TRUE(output.pipeClosed());
    output.write(std::string(300000, 'z'));
    EXPECT_EQ(output.written(), 0U);
    EXPECT_FALSE(output.close());
    std::signal(SIGPIPE, previous);
}

}  // namespace

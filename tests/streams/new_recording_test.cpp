/*
 * Checks how begin_recording treats a name that is already taken: by a file, by a file that is
 * being played, or by a symbolic link. Replacing must leave the old contents whole until the new
 * file has its heading, and a failure must leave neither a half-made file nor a draft. Real
 * processes, links and a file size limit bring the cases about, and the tests then compare the
 * error number, the contents and the folder's list.
 */
#include "core/platform/files.h"
#include "streams/recording/new_recording.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nivora {
namespace {

const std::string HEADING = "heading";

// A view, not a copy: the text has to live until the call that uses it is over.
ByteView bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// Another process that holds the file open to play it, as a second instance of the program does.
class Player {
public:
    explicit Player(const std::string& path) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        id_ = fork();
        if (id_ == 0) {
            File file = File::open(path);
            file.mark_in_use();
            // The byte tells the parent that the file is open and marked. The constructor waits
            // for it, so a Player that exists already holds its file.
            if (write(ready[1], "p", 1) == 1)
                pause();
            _exit(0);
        }
        char played = 0;
        EXPECT_EQ(read(ready[0], &played, 1), 1);
        close(ready[0]);
        close(ready[1]);
    }
    ~Player() {
        kill(id_, SIGKILL);
        // Waits until the child is gone, and its open file with it, before the test goes on.
        waitpid(id_, nullptr, 0);
    }

private:
    pid_t id_ = 0;
};

TEST(NewRecording, IsNeverWrittenIntoAFileThatIsThere) {
    const TempFolder folder;
    ASSERT_TRUE(replace_file("band.wav", "old recording"));
    int error = 0;
    EXPECT_FALSE(begin_recording("band.wav", bytes(HEADING), Existing::KEPT, error));
    EXPECT_EQ(error, EEXIST);
    {
        const Player player("band.wav");
        EXPECT_FALSE(begin_recording("band.wav", bytes(HEADING), Existing::REPLACED, error));
        EXPECT_EQ(error, EBUSY);
        EXPECT_EQ(read_text_file("band.wav"), "old recording");
        // The refused attempt has left no draft beside the recording.
        EXPECT_EQ(list_folder("."), std::vector<std::string>{"band.wav"});
    }
    // No longer played, it gives way when the operator agrees; whoever still reads it reads the old one
    // whole.
    File reader = File::open("band.wav");
    File file = begin_recording("band.wav", bytes(HEADING), Existing::REPLACED, error);
    ASSERT_TRUE(file);
    // It held EBUSY from the attempt above, so success has to set it to 0.
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(is_in_use("band.wav"));
    EXPECT_TRUE(file.write(std::string_view(" and samples")) && file.close());
    EXPECT_FALSE(is_in_use("band.wav"));
    EXPECT_EQ(read_text_file("band.wav"), HEADING + " and samples");
    std::string old(13, ' ');
    EXPECT_EQ(reader.read({reinterpret_cast<std::uint8_t*>(old.data()), old.size()}), old.size());
    EXPECT_EQ(old, "old recording");
    EXPECT_EQ(list_folder("."), std::vector<std::string>{"band.wav"});
}

TEST(NewRecording, AFileBeingPlayedStaysInUseAndInPlaceWhenItsReadsGoUnbuffered) {
    const TempFolder folder;
    ASSERT_TRUE(replace_file("band.wav", "heading and samples"));
    File file = File::open("band.wav");
    std::string part(4, ' ');
    const auto into = [](std::string& text) {
        return std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    };
    // Four bytes are consumed, but the descriptor may already stand at the end. The change to
    // unbuffered reads has to go on from byte 4 and keep the mark.
    ASSERT_EQ(file.read(into(part)), 4U); // the stream's buffer has the rest of the file by now
    file.mark_in_use();
    ASSERT_TRUE(file.read_unbuffered());
    EXPECT_TRUE(is_in_use("band.wav"));
    EXPECT_EQ(file.position(), 4);
    std::string rest(40, ' ');
    // Asks for 40 bytes and gets the 15 that remain of 19.
    rest.resize(file.read(into(rest)));
    EXPECT_EQ(rest, "ing and samples");
    EXPECT_TRUE(file.seek(8) && file.read(into(part)) == 4U);
    EXPECT_EQ(part, "and ");
    file = {};
    EXPECT_FALSE(is_in_use("band.wav"));
    EXPECT_FALSE(File().read_unbuffered());
}

TEST(NewRecording, FollowsNoLinkAndLeavesNothingWhenItCannotBegin) {
    namespace fs = std::filesystem;
    const TempFolder folder;
    ASSERT_TRUE(replace_file("elsewhere", "precious"));
    fs::create_symlink("elsewhere", "linked.raw");
    fs::create_symlink("elsewhere", "new.raw." + std::to_string(getpid()) + ".new"); // the first draft's name
    int error = 0;
    EXPECT_FALSE(begin_recording("linked.raw", bytes(HEADING), Existing::KEPT, error));
    EXPECT_EQ(error, EEXIST);
    // The planted link must be neither followed nor written through, so another draft name has to
    // be found.
    EXPECT_TRUE(begin_recording("new.raw", bytes(HEADING), Existing::REPLACED, error));
    // The link itself gives way to a plain file; what it points to keeps its contents.
    EXPECT_TRUE(begin_recording("linked.raw", bytes(HEADING), Existing::REPLACED, error));
    EXPECT_EQ(read_text_file("elsewhere"), "precious");
    EXPECT_EQ(read_text_file("new.raw"), HEADING);
    EXPECT_FALSE(fs::is_symlink("linked.raw"));
    EXPECT_EQ(read_text_file("linked.raw"), HEADING);

    // A disk with no room for the heading.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    // 4 bytes are less than the 7 of the heading. The hard limit stays as it was, so that the old
    // soft limit can be set again.
    const rlimit full{4, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &full);
    // Both calls run only if the first one fails. The result is kept until the limit is lifted, as
    // it would also hold for files that the test framework writes.
    const bool begun = begin_recording("full.raw", bytes(HEADING), Existing::KEPT, error) ||
                       begin_recording("new.raw", bytes(HEADING + " again"), Existing::REPLACED, error);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(begun);
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(name_is_taken("full.raw"));
    EXPECT_EQ(read_text_file("new.raw"), HEADING);
    EXPECT_EQ(list_folder(".").size(), 4u); // the target, the two files and the planted link
}

} // namespace
} // namespace nivora

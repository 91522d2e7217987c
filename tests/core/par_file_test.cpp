/*
 * Tests how parameter, window, user interface and font settings are written to text files and read
 * back. A table of fields is bound to a record, and the resulting parameters then serve the
 * writer, the parser and the limit check alike. A save writes a draft beside the file and then
 * puts it in the file's place; many tests disturb this with limits, links, permissions or kills
 * and look at what is left in the folder. Resource limits, environment variables and
 * recording_par_file belong to the whole process, so the tests that change them set them back.
 */
#include "core/params/graph_file.h"
#include "core/params/par_file.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/params/ui_file.h"
#include "core/params/user_font_file.h"
#include "core/platform/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <random>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nivora {
namespace {

struct Example {
    int count = 1;
    Shared<float> gain = 1;
    double freq = 1;
    int check = 0;
};

// The order here is the order of the lines in the file, and a fault is reported by this position:
// swapping gain and freq in a file makes its second line a bad one.
constexpr Field<Example> example_fields[] = {
    {"count", &Example::count, {.min = 1, .max = 9}},
    {"gain", &Example::gain},
    {"freq", &Example::freq},
    {"check", &Example::check, {.exactly = 77}},
};

class ParFile : public testing::Test {
protected:
    TempFolder folder;
    Example record;
    // Bound to the record above, so record must be declared first. Assigning to record changes
    // what the next write puts in the file, and a successful read fills it.
    std::vector<Parameter> parameters = bind_fields(record, example_fields);
    const std::string good = "count [3]\ngain [0.5]\nfreq [1296.1]\ncheck [77]\n";
};

TEST_F(ParFile, WhatIsWrittenReadsBackExactly) {
    // check stays 0 here although its field demands 77; what is read back must pass the limits all
    // the same.
    record = {7, 0.1f, 10368.100000123};
    ASSERT_TRUE(write_par_file("par", parameters));
    EXPECT_TRUE(
        read_text_file("par")->starts_with("count [7]\ngain [0.100000001490116]\nfreq [10368.1000001"));
    record = {};
    ASSERT_TRUE(read_par_file("par", parameters));
    EXPECT_TRUE(within_limits(parameters));
    // Exact comparison is right here: 0.1f is written as 0.100000001490116, and nine significant
    // digits are already enough to bring back the same float.
    EXPECT_EQ(record.gain, 0.1f);
    EXPECT_EQ(record.freq, 10368.100000123);
}

TEST_F(ParFile, DamageIsLocatedAndChangesNothing) {
    using enum ParFileResult::Fault;
    // Lines count from 0 here. The good text has 46 characters, so the first case is filled up
    // with 4049 spaces to 4095, one more than is accepted below. Cutting three characters off the
    // good text leaves "check [7" without its closing bracket.
    const std::tuple<std::string, ParFileResult::Fault, int> cases[] = {
        {good + std::string(4095 - good.size(), ' '), TOO_LARGE, 0},
        {"count [3]\nfreq [1]\ngain [1]\ncheck [77]\n", BAD_LINE, 1},
        {"count [3]\ngain [1]\n\n", PREMATURE_END, 2},
        {"count [3]\ngain [nan]\n", BAD_LINE, 1},
        {"count [3]\ngain\nfreq [1]\n", BAD_LINE, 1},
        {"count [99999999999]\n", BAD_LINE, 0},
        {good.substr(0, good.size() - 3), BAD_LINE, 3},
        // a value must fill its brackets
        {"count [3junk]\n", BAD_LINE, 0},
        {"count [3.5]\n", BAD_LINE, 0},
        {"count [3\n", BAD_LINE, 0},
        {"count [3]\ngain [0.5x]\n", BAD_LINE, 1},
        {"count [3]\ngain [0.5 0.7]\n", BAD_LINE, 1},
    };
    for (const auto& [text, fault, line] : cases) {
        const ParFileResult result = parse_parameters(text, parameters);
        EXPECT_EQ(result.fault, fault) << text;
        EXPECT_EQ(result.line, line) << text;
        // Several of these texts begin with a sound "count [3]", so a count that is still 1 shows
        // that nothing is stored until the whole text has been parsed.
        EXPECT_EQ(record.count, 1);
    }
    EXPECT_TRUE(parse_parameters(good + std::string(4094 - good.size(), ' '), parameters));
    // A note after the name, carriage returns, spaces around a number and a plus sign are all
    // accepted. So is a blank line with fields after it, whereas the blank line that ended the
    // third case above counted as a premature end.
    EXPECT_TRUE(
        parse_parameters("count, a note [3]\r\n\r\n gain [ +2]\r\nfreq [1 ]\r\ncheck [77]\r\n", parameters));
}

TEST_F(ParFile, AFileThatCannotBeReadIsNotTakenForAMissingOne) {
    EXPECT_EQ(read_par_file("par", parameters).fault, ParFileResult::MISSING);

    std::filesystem::create_directory("par"); // in place of the file: root is refused too
    ParFileResult result = read_par_file("par", parameters);
    EXPECT_EQ(result.fault, ParFileResult::UNREADABLE);
    EXPECT_EQ(par_file_fault("par", result, parameters), "par: Is a directory");
    std::filesystem::remove("par");

    ASSERT_TRUE(replace_file("par", good));
    rlimit before;
    getrlimit(RLIMIT_NOFILE, &before);
    const rlimit none_left{3, before.rlim_max}; // standard input, output and error
    // Descriptors 0 to 2 use up a limit of 3, so the next open fails with EMFILE although the file
    // is there and sound. The limit is raised again before anything is checked.
    setrlimit(RLIMIT_NOFILE, &none_left);
    result = read_par_file("par", parameters);
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(result.fault, ParFileResult::UNREADABLE);
    EXPECT_EQ(par_file_fault("par", result, parameters), "par: Too many open files");
    // Its reader runs on defaults, which must not take its place in this run.
    int error = 0;
    // The file could be opened again by now, and the path is spelled differently from the one that
    // failed to read; the write is refused nevertheless.
    EXPECT_FALSE(write_par_file("./par", parameters, {}, &error));
    EXPECT_EQ(error, EPERM);
    EXPECT_EQ(read_text_file("par"), good);
}

TEST_F(ParFile, TheFaultNamesTheFileTheLineAndItsName) {
    const std::pair<std::string, std::string> cases[] = {
        {"count [3]\ngain [0.5x]\n", "par_x: line 2 (gain) is wrong"},
        {"count [3]\n", "par_x: line 2 (gain) is missing: the file ends early"},
        {"count [10]\ngain [1]\nfreq [1]\ncheck [77]\n", "par_x: line 1 (count) is outside its limits"},
    };
    for (const auto& [text, fault] : cases)
        EXPECT_EQ(par_file_fault("par_x", parse_parameters(text, parameters), parameters), fault);
}

TEST_F(ParFile, AReplacedFileKeepsItsPermissionsAndAReadOnlyOneIsRefused) {
    const auto mode_of = [](const char* name) {
        return std::filesystem::status(name).permissions() & std::filesystem::perms::mask;
    };
    using enum std::filesystem::perms;
    ASSERT_TRUE(replace_file("par", good));
    // The new file is a different one that takes the old one's place, so the permissions survive
    // only if they are carried over to it.
    std::filesystem::permissions("par", owner_read | owner_write);
    ASSERT_TRUE(write_par_file("par", parameters));
    EXPECT_EQ(mode_of("par"), owner_read | owner_write);

    std::filesystem::permissions("par", owner_read | group_read | others_read);
    const std::string before = *read_text_file("par");
    int error = 0;
    // Renaming a draft over a file needs write permission for the folder only, so without a check
    // of its own the save would replace a read-only file. The folder listing below shows that the
    // refusal leaves no draft behind.
    EXPECT_FALSE(write_par_file("par", parameters, {}, &error)); // even for root
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(read_text_file("par"), before);
    EXPECT_EQ(list_folder("."), std::vector<std::string>{"par"});
}

/// A process that does nothing until it is stopped; a running owner of drafts.
class Sleeper {
public:
    // The constructor returns in both processes. The child must never get back into the test, so
    // it waits in pause, and if a handled signal ends that, it leaves by _exit, which skips the
    // exit handlers and output buffers inherited from the parent.
    Sleeper() : id_(fork()) {
        if (id_ == 0) {
            pause();
            _exit(0);
        }
    }
    // Waiting after the kill removes the child's process entry. The process runs as long as the
    // object lives, so a test must keep the object until its last check.
    ~Sleeper() {
        ::kill(id_, SIGKILL);
        waitpid(id_, nullptr, 0);
    }
    std::string id() const { return std::to_string(id_); }

private:
    pid_t id_;
};

/// The number of a process that has ended.
std::string ended_process() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its number still counts as
    // that of an existing process.
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

TEST_F(ParFile, ASaveRemovesOnlyTheDraftsOfEndedProcesses) {
    const Sleeper running;
    const std::string ended = ended_process();
    const std::string own = std::to_string(getpid());
    // Still held open and in use by whoever it is: the number may be that of a process in another namespace.
    const std::string held = "par." + ended + ".3.new";
    ASSERT_TRUE(replace_file(held, good));
    File holder = File::open(held);
    holder.mark_in_use();

    // Each name fails one condition for removal: it does not end in .new, has no process number,
    // carries the number of a running process or of this one, or is the draft of another file, as
    // par_wg and rec are.
    std::vector<std::string> others{"par.12.new.txt",
                                    "par.x1.new",
                                    "par." + running.id() + ".new",
                                    "par." + own + ".new",
                                    "par." + running.id() + ".7.new",
                                    "par_wg." + ended + ".new",
                                    "rec." + ended + ".new"};
    for (const std::string& name : others)
        ASSERT_TRUE(replace_file(name, good));
    // Added only after the loop, because replace_file would put a fresh file under this name, and
    // that one would not be marked as in use.
    others.push_back(held);
    std::filesystem::create_symlink("par", "par." + ended + ".9.new"); // not ours to judge
    ASSERT_TRUE(replace_file("par." + ended + ".new", good));
    ASSERT_TRUE(replace_file("par." + ended + ".2.new", good));

    // Of all the files laid out, only the two plain drafts of the ended process, with and without
    // a counter, may disappear through this save.
    ASSERT_TRUE(write_par_file("par", parameters));
    std::vector<std::string> expected = others;
    expected.push_back("par");
    expected.push_back("par." + ended + ".9.new");
    std::ranges::sort(expected);
    EXPECT_EQ(list_folder("."), expected);
}

TEST_F(ParFile, TwoProcessesMaySaveOneFileAtOnce) {
    // Each writes its own version over and over; neither may fail, and the file is always one of them whole.
    constexpr int SAVES = 300;
    // The versions are 46 and 3048 bytes long, so a file that mixed the two or was cut short would
    // equal neither.
    const std::string versions[] = {good, "count [9]\ngain [0.25]\nfreq [10368.1]\ncheck [77]\n" +
                                              std::string(3000, ' ')};
    pid_t writers[2];
    for (int which = 0; which < 2; ++which) {
        writers[which] = fork();
        ASSERT_GE(writers[which], 0);
        if (writers[which] == 0) {
            // The error number becomes the exit status, which the parent turns back into text; 0
            // is left to mean that every save succeeded.
            int error = 0;
            for (int save = 0; save < SAVES; ++save)
                if (!replace_file("par", versions[which], &error))
                    _exit(error);
            _exit(0);
        }
    }
    for (int save = 0; save < SAVES; ++save) {
        const auto text = read_text_file("par");
        // The parent may read before either child has finished its first save, so a missing file
        // is no failure here.
        if (text) {
            ASSERT_TRUE(*text == versions[0] || *text == versions[1]) << text->size();
        }
    }
    for (const pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << std::strerror(WEXITSTATUS(status));
    }
    EXPECT_EQ(list_folder("."), std::vector<std::string>{"par"});
}

TEST_F(ParFile, ADraftIsMadeNewAndNeverThroughALink) {
    // Links planted under every name that a draft of this process might take first.
    ASSERT_TRUE(replace_file("elsewhere", "precious"));
    const std::string own = std::to_string(getpid());
    // In a thread other than the main one gettid differs from getpid, so three different names are
    // planted. In the main thread two of them would be the same, and the set would hold just two.
    std::thread([&] { // where a thread of its own saves
        const std::set<std::string> planted{"par." + own + ".new", "par." + own + ".1.new",
                                            "par." + std::to_string(gettid()) + ".new"};
        for (const std::string& name : planted)
            std::filesystem::create_symlink("elsewhere", name);
        ASSERT_TRUE(write_par_file("par", parameters));
        for (const std::string& name : planted)
            EXPECT_TRUE(std::filesystem::is_symlink(name)) << name;
    })
        .join();
    EXPECT_EQ(read_text_file("elsewhere"), "precious");
    // A draft opened through one of the links would have overwritten "elsewhere", and renaming it
    // would have made "par" a link.
    EXPECT_FALSE(std::filesystem::is_symlink("par"));
    record = {};
    EXPECT_TRUE(read_par_file("par", parameters));
}

TEST_F(ParFile, ALinkStaysALinkAndWhatItLeadsToIsWritten) {
    namespace fs = std::filesystem;
    fs::create_directory("kept");
    fs::create_symlink("kept/par", "par");           // to a file that is not there yet
    fs::create_symlink("../par_chain", "kept/link"); // a chain, relative to each link's own folder
    // Followed from here, par_chain_start leads to kept/link, and that to ../par_chain, which
    // counted from kept is par_chain in the test's own folder. Resolving the second link against
    // the working directory would miss it.
    fs::create_symlink("kept/link", "par_chain_start");
    fs::create_symlink("kept", "par_folder");
    fs::create_symlink("par_loop", "par_loop");
    fs::create_symlink("nowhere/par", "par_nowhere");

    ASSERT_TRUE(write_par_file("par", parameters));
    EXPECT_TRUE(fs::is_symlink("par"));
    // symlink_status looks at kept/par itself, so a link in its place would not pass for a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("kept/par")));
    ASSERT_TRUE(replace_file("par_chain_start", good));
    EXPECT_EQ(read_text_file("par_chain"), good);
    EXPECT_TRUE(fs::is_symlink("kept/link"));

    // A link to a folder, a link to itself and a link into a folder that does not exist must each
    // fail with their own error and stay as they were.
    const std::pair<const char*, int> refused[] = {
        {"par_folder", EISDIR}, {"par_loop", ELOOP}, {"par_nowhere", ENOENT}};
    for (const auto& [name, why] : refused) {
        int error = 0;
        EXPECT_FALSE(replace_file(name, good, &error)) << name;
        EXPECT_EQ(error, why) << name;
        EXPECT_TRUE(fs::is_symlink(name)) << name;
    }
    // Where the name may be a link that someone else planted, the link gives way and its target is untouched.
    ASSERT_TRUE(replace_file("shot.gif", "old"));
    fs::create_symlink("shot.gif", "new.gif");
    ASSERT_TRUE(replace_file("new.gif", good, nullptr, AtALink::REPLACE_LINK));
    EXPECT_FALSE(fs::is_symlink("new.gif"));
    EXPECT_EQ(read_text_file("shot.gif"), "old");
    EXPECT_FALSE(std::ranges::any_of(list_folder("."),
                                     [](const std::string& name) { return name.ends_with(".new"); }));
}

// A link is refused only when everything comes together: the folder has the sticky bit, all may
// write to it, and the link belongs neither to the operator nor to the folder's owner. Mode 01775
// has the sticky bit but lacks write permission for others (0002), so the link is followed; 0777
// lacks the sticky bit, with the same result.
TEST(LinkRule, ALinkInAFolderThatAllMayWriteIsFollowedOnlyForItsOwnerOrTheFolders) {
    constexpr unsigned OPERATOR = 1000, OTHER = 65534, ROOT = 0;
    const struct {
        unsigned link_owner, folder_owner, folder_mode;
        bool followed;
    } cases[] = {
        {OTHER, ROOT, 01777, false},   // planted in a folder such as /tmp
        {OPERATOR, ROOT, 01777, true}, // the operator's own
        {OTHER, OTHER, 01777, true},   // the folder's owner's
        {OTHER, ROOT, 0777, true},     // not sticky: whoever may write there may replace anything anyway
        {OTHER, ROOT, 01775, true},    // sticky, but only its group may write
        {OTHER, OPERATOR, 01770, true},
    };
    for (const auto& each : cases)
        EXPECT_EQ(may_follow_link(each.link_owner, each.folder_owner, each.folder_mode, OPERATOR),
                  each.followed)
            << each.link_owner << " in a folder of " << each.folder_owner << " mode " << std::oct
            << each.folder_mode;
}

TEST_F(ParFile, ALinkThatAnotherUserPlantedInASharedFolderIsNotWrittenThrough) {
    namespace fs = std::filesystem;
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    constexpr unsigned OTHER = 65534;
    fs::create_directory("private");
    ASSERT_TRUE(replace_file("private/victim", "precious"));
    fs::create_directory("open_to_all");
    // Set separately because the process's umask would take bits away from the mode of a newly
    // created folder.
    fs::permissions("open_to_all", fs::perms(01777));
    for (const char* name : {"open_to_all/par", "open_to_all/log"}) {
        fs::create_symlink("../private/victim", name);
        // lchown changes the owner of the link itself; chown would follow it and give the victim
        // file away.
        ASSERT_EQ(lchown(name, OTHER, OTHER), 0);
    }
    // The target does not exist yet, so this case shows that a refused write does not create it
    // either.
    fs::create_symlink("../private/new", "open_to_all/made_new");
    ASSERT_EQ(lchown("open_to_all/made_new", OTHER, OTHER), 0);

    for (const char* name : {"open_to_all/par", "open_to_all/made_new"}) {
        int error = 0;
        EXPECT_FALSE(write_par_file(name, parameters, {}, &error)) << name;
        EXPECT_EQ(error_text(error), "A link of another user, in a folder that others may write") << name;
        EXPECT_TRUE(fs::is_symlink(name)) << name;
    }
    // Files opened directly for overwriting follow the same rule as those saved through a draft,
    // and report it by the same error.
    const File log = File::overwrite("open_to_all/log");
    EXPECT_FALSE(log);
    EXPECT_EQ(log.error(), FOREIGN_LINK);
    EXPECT_EQ(read_text_file("private/victim"), "precious");
    EXPECT_FALSE(fs::exists("private/new"));

    // The operator's own link there, and the other user's in a folder of that user's, lead where they lead.
    ASSERT_EQ(lchown("open_to_all/par", geteuid(), getegid()), 0);
    EXPECT_TRUE(write_par_file("open_to_all/par", parameters));
    // The record still has its defaults, and its count of 1 now stands in the victim file.
    EXPECT_TRUE(read_text_file("private/victim")->starts_with("count [1]"));
    // Link and folder now have the same owner, which is enough for the link to be followed.
    ASSERT_EQ(chown("open_to_all", OTHER, OTHER), 0);
    EXPECT_TRUE(write_par_file("open_to_all/made_new", parameters));
    EXPECT_TRUE(fs::is_regular_file("private/new"));
    ASSERT_EQ(chown("open_to_all", 0, 0), 0);
    // The folder is root's again, but this link was given to the operator above, so it may be
    // followed.
    EXPECT_TRUE(File::overwrite("open_to_all/par"));
}

TEST(UserFolder, IsUnderTheDataHomeOrTheHomeAndWithoutEitherUnderTheWorkingDirectory) {
    const TempFolder folder;
    const std::string here = folder.path();
    // The value is copied into a string because a later setenv or unsetenv may invalidate the
    // pointer that getenv returned.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> data_home = saved("XDG_DATA_HOME"), home = saved("HOME");
    const auto set = [](const char* name, const std::optional<std::string>& value) {
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    };
    using Setting = std::optional<std::string>;
    // No value means that the variable is unset. A relative path and an empty one are treated as
    // if it were not there: with "relative" as data home the home folder is used, and with both
    // unusable the working directory.
    const struct {
        Setting data_home, home;
        std::string recordings;
    } cases[] = {
        {here + "/data", here + "/op", here + "/data/nivora/recordings/"},
        {std::nullopt, here + "/op", here + "/op/.local/share/nivora/recordings/"},
        {"relative", here + "/op", here + "/op/.local/share/nivora/recordings/"},
        {std::nullopt, std::nullopt, here + "/nivora/recordings/"}, // never under the root
        {"", "", here + "/nivora/recordings/"},
        {std::nullopt, "relative", here + "/nivora/recordings/"},
    };
    for (const auto& each : cases) {
        set("XDG_DATA_HOME", each.data_home);
        set("HOME", each.home);
        EXPECT_EQ(user_folder(Folder::RECORDINGS), each.recordings);
        // Asking for the folder also creates it, with the folders above it.
        EXPECT_TRUE(std::filesystem::is_directory(each.recordings)) << each.recordings;
    }
    set("XDG_DATA_HOME", data_home);
    set("HOME", home);
}

TEST_F(ParFile, AFullDiskLeavesTheOldFile) {
    ASSERT_TRUE(replace_file("par", good));
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    // The first two lines, "count [1]" and "gain [1]", take 19 bytes, so the limit is reached
    // within the third and an unfinished draft has to be cleaned up.
    const rlimit full{20, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &full);
    const bool written = write_par_file("par", parameters);
    setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_FALSE(written);
    EXPECT_EQ(read_text_file("par"), good);
    EXPECT_EQ(list_folder("."), std::vector<std::string>{"par"});
}

TEST_F(ParFile, AKillLeavesTheOldFileOrTheNew) {
    // A child rewrites a parameter file and a calibration-sized file over and over, in turn with two
    // versions of different lengths, and is killed at a random moment of a write.
    const Example versions[] = {{3, 0.5f, 1296.1, 77}, {9, 0.25f, 10368.100000123456, 77}};
    const Bytes blocks[] = {Bytes(327'760, 1), Bytes(163'920, 2)};
    std::mt19937 random(15);
    int kinds_seen[2] = {};
    int drafts_left = 0; // by kills that came in the middle of a write
    // The counter hides the function of the same name, hence ::kill inside the loop.
    for (int kill = 0; kill < 60; ++kill) {
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child has its own copy of record after the fork, so changing it here does not
            // touch the parent's. It leaves the loop only when a save or the report through the
            // pipe fails.
            for (int round = 0;; ++round) {
                record = versions[round % 2];
                if (!write_par_file("par", parameters) || !replace_file("corr", blocks[round % 2]) ||
                    write(progress[1], "w", 1) != 1)
                    _exit(1);
            }
        }
        // Were this end left open in the parent, the read below would wait forever after an early
        // death of the child. Closed, it lets the read return 0 and the assertion fail.
        close(progress[1]);
        char written = 0;
        // One byte arrives for each finished round, and one to three are awaited. After the first,
        // both files exist, so a missing file after the kill is a real failure.
        for (int rounds = 1 + kill % 3; rounds > 0; --rounds)
            ASSERT_EQ(read(progress[0], &written, 1), 1);
        // volatile keeps the compiler from removing a loop that has no other effect.
        volatile unsigned spin = random() % 400'000; // a random moment within the next rounds
        while (spin > 0)
            spin = spin - 1;
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(progress[0]);
        // A child that met an error leaves with status 1 instead of dying by the signal, so its
        // failure cannot pass for a successful kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";

        record = {};
        ASSERT_TRUE(read_par_file("par", parameters)) << read_text_file("par").value_or("none");
        const int kind = record.count == versions[0].count ? 0 : 1;
        EXPECT_EQ(record.freq, versions[kind].freq);
        EXPECT_EQ(record.gain, versions[kind].gain);
        ++kinds_seen[kind];
        // The kill may fall between the two saves, so this file may be of the other version than
        // the parameter file; it only has to be whole.
        const Bytes block = *read_binary_file("corr");
        EXPECT_TRUE(block == blocks[0] || block == blocks[1]) << block.size();
        // Drafts are counted and removed in each round, before the next child's saves can clear
        // them away uncounted.
        for (const std::string& name : list_folder("."))
            if (name.ends_with(".new"))
                drafts_left += remove_file(name);
    }
    EXPECT_GT(kinds_seen[0], 0);
    EXPECT_GT(kinds_seen[1], 0);
    EXPECT_GT(drafts_left, 0) << "no kill came in the middle of a write";
    RecordProperty("drafts_left", drafts_left);
}

TEST_F(ParFile, UserintIsTakenWholeOrNotAtAll) {
    EXPECT_EQ(load_par_userint(), UiFileState::MISSING);
    const UserParameters sound{
        .screen_width_pct = -640, .screen_height_pct = -480, .rx_ad_speed = 96000, .operator_skil = 2};
    const std::tuple<int UserParameters::*, int, UiFileState> cases[] = {
        {&UserParameters::font_scale, 5, UiFileState::GOOD},
        {&UserParameters::font_scale, 6, UiFileState::HAS_ERRORS},
        {&UserParameters::screen_width_pct, 50, UiFileState::HAS_ERRORS},
        {&UserParameters::operator_skil, 0, UiFileState::HAS_ERRORS},
    };
    for (const auto& [field, value, state] : cases) {
        ui = sound;
        ui.*field = value;
        // The write takes values outside the limits as they are; it is the load that judges them.
        write_par_userint();
        EXPECT_EQ(load_par_userint(), state) << value;
        // ui still holds 96000 when the load begins. The 0 after a bad file shows that the load
        // resets even those settings whose own lines were right.
        EXPECT_EQ(ui.rx_ad_speed, state == UiFileState::GOOD ? 96000 : 0);
    }
}

struct Agc : WindowRect {
    int attack = 3;
    float gain = 1;
};

constexpr Field<Agc> agc_fields[] = {
    {"attack", &Agc::attack, {.min = 0, .max = 9}},
    {"gain", &Agc::gain},
};

TEST_F(ParFile, ADamagedWindowFileIsNamedAndKeptUntilTheWindowChanges) {
    recording_par_file = "rec";
    const std::string name = graph_file_name(GRAPH_AG);
    const std::string whole = "ytop [1]\nybottom [2]\nxleft [3]\nxright [4]\nattack [7]\ngain [0.5]\n";
    // The first 53 characters of the whole text hold five lines, so cutting it at 60 leaves "gain
    // [0" as the sixth. The last text needs its length of 12 spelled out, because the zero byte in
    // it would otherwise end the string.
    const std::pair<std::string, std::string> cases[] = {
        {"ytop [1]\nybottom [2]\nxleft [3]\nxright [4]\nattack [10]\ngain [0.5]\n", "line 5 (attack)"},
        {whole.substr(0, 60), "line 6 (gain) is wrong"},
        {"ytop [1]\nybottom [2.5]\n", "line 2 (ybottom) is wrong"},
        {std::string(5000, 'x'), "too large"},
        {"", "line 1 (ytop) is missing"},
        {std::string("ytop [1]\n\0\xff\x01", 12), "line 2 (ybottom)"},
    };
    for (const auto& [text, fault] : cases) {
        ASSERT_TRUE(replace_file(name, text));
        // Takes away the reports of earlier steps, so that the count below covers this read alone.
        take_file_faults();
        Agc agc;
        // No function to reset the record is passed here, and a damaged file is then refused as a
        // whole, even if only one line is bad.
        EXPECT_FALSE(read_graph_file(GRAPH_AG, agc, std::span(agc_fields)));
        const auto faults = take_file_faults();
        ASSERT_EQ(faults.size(), 1) << text;
        EXPECT_TRUE(faults[0].starts_with("rec_ag: ") && faults[0].find(fault) != faults[0].npos)
            << faults[0];

        agc = {}; // the window's defaults, shown and placed again: the file stays
        write_graph_file(GRAPH_AG, agc, std::span(agc_fields));
        write_graph_file(GRAPH_AG, agc, std::span(agc_fields));
        EXPECT_EQ(read_text_file(name), text);
        agc.attack = 5; // the user's first change is saved
        write_graph_file(GRAPH_AG, agc, std::span(agc_fields));
        EXPECT_TRUE(
            read_text_file(name)->starts_with("ytop [0]\nybottom [0]\nxleft [0]\nxright [0]\nattack [5]"));
    }

    // One that cannot be read is left alone for the run.
    remove_file(name);
    std::filesystem::create_directory(name);
    Agc agc;
    EXPECT_FALSE(read_graph_file(GRAPH_AG, agc, std::span(agc_fields)));
    EXPECT_EQ(take_file_faults(),
              std::vector<std::string>{"rec_ag: Is a directory; defaults used, file left alone"});
    agc.attack = 5;
    write_graph_file(GRAPH_AG, agc, std::span(agc_fields));
    // The write is dropped without a second report, although a value has changed.
    EXPECT_TRUE(take_file_faults().empty());
    EXPECT_TRUE(std::filesystem::is_directory(name));
    recording_par_file.clear();
}

TEST_F(ParFile, ADamagedWindowFileGivesOnlyItsBadLinesTheirDefaults) {
    recording_par_file = "rec";
    const std::string name = graph_file_name(GRAPH_AG);
    const struct {
        std::string text;
        Agc read;
        const char* fault;
    } cases[] = {
        {"ytop [1]\nybottom [2]\nxleft [3]\nxright [4]\nattack [10]\ngain [0.5]\n",
         {{1, 2, 3, 4}, 3, 0.5},
         "rec_ag: line 5 (attack) is outside its limits; its default, the rest as read, until you change it"},
        {"ytop [1]\nybottom [2]\nxleft [3]\nxright [4]\nattack [7]\ngain [0.",
         {{1, 2, 3, 4}, 7, 1},
         "rec_ag: line 6 (gain) is wrong; its default"},
        {"gain [0.5]\n  ytop [1]\nxleft [3]\nattack [2000junk]\nxright [4]\n",
         {{1, 0, 3, 4}, 3, 0.5},
         "rec_ag: line 2 (ybottom) is missing, and 1 more; defaults for those"},
    };
    for (const auto& [text, read, fault] : cases) {
        ASSERT_TRUE(replace_file(name, text));
        take_file_faults();
        // The nines are neither defaults nor values in the files. The function passed to the read
        // sets the defaults, so a bad line ends up with 3 for attack or 1 for gain, not with 9.
        Agc agc{{9, 9, 9, 9}, 9, 9};
        EXPECT_TRUE(read_graph_file(GRAPH_AG, agc, std::span(agc_fields), [&agc] { agc = Agc{}; })) << text;
        EXPECT_EQ(std::tie(agc.ytop, agc.ybottom, agc.xleft, agc.xright, agc.attack, agc.gain),
                  std::tie(read.ytop, read.ybottom, read.xleft, read.xright, read.attack, read.gain))
            << text;
        const auto faults = take_file_faults();
        ASSERT_EQ(faults.size(), 1) << text;
        EXPECT_TRUE(faults[0].starts_with(fault)) << faults[0];

        // What the window shows at once is not written; the user's first change is, with the rest as read.
        write_graph_file(GRAPH_AG, agc, std::span(agc_fields));
        EXPECT_EQ(read_text_file(name), text);
        agc.xleft = 5;
        write_graph_file(GRAPH_AG, agc, std::span(agc_fields));
        Agc again;
        // The saved file is complete again, so it can be read without a reset function, and it
        // holds the new xleft beside the values taken from the damaged file.
        EXPECT_TRUE(read_graph_file(GRAPH_AG, again, std::span(agc_fields)));
        EXPECT_EQ(std::tie(again.ytop, again.xleft, again.attack, again.gain),
                  std::tie(read.ytop, agc.xleft, read.attack, read.gain));
    }

    // Every line right, but not in their order: the values are taken as read.
    ASSERT_TRUE(replace_file(name, "ybottom [2]\nytop [1]\nxleft [3]\nxright [4]\nattack [7]\ngain [0.5]\n"));
    take_file_faults();
    Agc shuffled{{9, 9, 9, 9}, 9, 9};
    // The read succeeds and still reports a fault, since the file stays in its wrong order until a
    // change is saved.
    EXPECT_TRUE(
        read_graph_file(GRAPH_AG, shuffled, std::span(agc_fields), [&shuffled] { shuffled = Agc{}; }));
    EXPECT_EQ(std::tie(shuffled.ytop, shuffled.ybottom, shuffled.attack), std::tuple(1, 2, 7));
    EXPECT_EQ(shuffled.gain, 0.5F);
    const auto faults = take_file_faults();
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults[0].ends_with("its values as read, until you change it")) << faults[0];

    // A file with a wrong format number is another's: nothing of it is taken.
    constexpr Field<Agc> checked_fields[] = {{"attack", &Agc::attack, {.exactly = 7}}, {"gain", &Agc::gain}};
    ASSERT_TRUE(replace_file(name, "ytop [1]\nybottom [2]\nxleft [3]\nxright [4]\nattack [6]\ngain [0.5]\n"));
    Agc agc;
    EXPECT_FALSE(read_graph_file(GRAPH_AG, agc, std::span(checked_fields), [&agc] { agc = Agc{}; }));
    // The 0.5 in the file is a sound value, yet gain keeps its default of 1: a mismatch in an
    // .exactly field rejects the other lines as well.
    EXPECT_EQ(agc.gain, 1);
    take_file_faults();
    recording_par_file.clear();
}

TEST(UserFontFile, TakesAnyOrderButNoBadLine) {
    const auto font = parse_user_font("# mine\n  Weight\t[700]\nFace name [Fixed Sys]\nHeight [-20]\n");
    ASSERT_TRUE(font);
    // Output has a fixed order whatever the input's, and fields that were not given are written as
    // 0.
    EXPECT_EQ(format_user_font(*font), "Face name [Fixed Sys]\nHeight [-20]\nWidth [0]\nWeight [700]\n"
                                       "Italic [0]\nChar set [0]\nPitch and family [0]\n");
    // A blank line between fields is refused here, unlike in parameter files.
    EXPECT_FALSE(parse_user_font("Height [-20]\n\nWeight [700]\n"));
    EXPECT_FALSE(parse_user_font("Face name [" + std::string(32, 'a') + "]\n"));
    // The length is given because the text contains zero bytes, at the first of which a plain
    // literal would end.
    EXPECT_FALSE(
        parse_user_font(std::string_view("Face name [\x01\0\0agh14[0]\n", 23))); // would be written cut
}

} // namespace
} // namespace nivora

// The POSIX layer's wait on the real system: which descriptors are read and
// written without a poll, and that a call made without one still has the
// signals that came before it and during it acted on at once.
#include "machine/posix/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/posix/state.h"

namespace {

// A folder of its own for the nodes a case makes, removed with them.
struct scratch {
    // Empty when mkdtemp fails, and the destructor then runs no command.
    std::string dir;
    scratch()
    {
        // mkdtemp writes the final name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/vellix-wait-XXXXXX";
        dir = mkdtemp(name) ? name : "";
    }
    ~scratch()
    {
        std::string command = "rm -rf '" + dir + "'";
        if (!dir.empty() && std::system(command.c_str()) != 0) {
        }
    }
    std::string path(const char* name) const { return dir + "/" + name; }
};

// Gives back the descriptor still open, standing after the five bytes written, or -1 when the open
// fails. The file is emptied first, so it holds only those bytes.
int open_file(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0 && write(fd, "text\n", 5) != 5) {
    }
    return fd;
}

struct descriptor_case {
    const char* name;
    bool never_blocks;
    // The descriptor to ask about (-1: cannot be made here, skipped), and
    // any other it needs kept open.
    std::function<std::vector<int>(const scratch&)> make;
};

TEST(DescriptorKinds, OnlyRegularFilesAndTheNullDeviceGoWithoutAPoll)
{
    const descriptor_case cases[] = {
        {"a regular file", true,
         [](const scratch& s) { return std::vector{open_file(s.path("f"))}; }},
        {"the null device", true,
         [](const scratch&) { return std::vector{open("/dev/null", O_RDWR)}; }},
        {"the null device under another name", true,
         [](const scratch& s) {
             // A node of its own (root alone may make one): the device number
             // says what it is.
             struct stat null_device {};
             stat("/dev/null", &null_device);
             std::string node = s.path("nothing");
             // Without the right to make a device node, the -1 makes the loop below skip the case
             // instead of failing it.
             if (mknod(node.c_str(), S_IFCHR | 0600, null_device.st_rdev) != 0)
                 return std::vector{-1};
             return std::vector{open(node.c_str(), O_RDWR)};
         }},
        {"another device named null", false,
         [](const scratch& s) {
             // The link's own name ends in "null" but it leads to /dev/zero, so an answer drawn
             // from the path would be wrong here.
             std::string link = s.path("null");
             if (symlink("/dev/zero", link.c_str()) != 0)
                 return std::vector{-1};
             return std::vector{open(link.c_str(), O_RDONLY)};
         }},
        {"a pipe's reading end", false,
         [](const scratch&) {
             int fds[2] = {-1, -1};
             if (pipe(fds) != 0)
                 return std::vector{-1};
             return std::vector{fds[0], fds[1]};
         }},
        {"a pipe's writing end", false,
         [](const scratch&) {
             int fds[2] = {-1, -1};
             if (pipe(fds) != 0)
                 return std::vector{-1};
             // The order is turned round from the case above: the loop asks about the first entry,
             // here the writing end, and only closes the second.
             return std::vector{fds[1], fds[0]};
         }},
        {"a FIFO", false,
         [](const scratch& s) {
             std::string fifo = s.path("fifo");
             if (mkfifo(fifo.c_str(), 0600) != 0)
                 return std::vector{-1};
             // Opened for reading alone, a FIFO would hold the open itself until a writer came; on
             // Linux O_RDWR returns at once.
             return std::vector{open(fifo.c_str(), O_RDWR)};
         }},
        {"a socket", false,
         [](const scratch&) {
             int fds[2] = {-1, -1};
             if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
                 return std::vector{-1};
             return std::vector{fds[0], fds[1]};
         }},
        {"a terminal", false,
         [](const scratch&) {
             // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
             int master = posix_openpt(O_RDWR | O_NOCTTY);
             if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
                 return std::vector{-1, master};
             // The question is about the slave side. The master goes along because closing it
             // would hang up the slave.
             return std::vector{open(ptsname(master), O_RDWR | O_NOCTTY), master};
         }},
    };
    for (const descriptor_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch s;
        std::vector<int> fds = c.make(s);
        if (fds[0] >= 0) {
            EXPECT_EQ(descriptor_never_blocks(fds[0]), c.never_blocks);
        }
        for (int fd : fds) {
            if (fd >= 0) {
                // The system hands out the lowest free number, so the next case may well get this
                // one again. Forgetting it before the close keeps an answer about this descriptor
                // from reaching the next.
                descriptor_forget(fd);
                close(fd);
            }
        }
    }
    EXPECT_FALSE(descriptor_never_blocks(-1));
}

TEST(DescriptorKinds, ADocumentsNumberOpenedAgainIsDecidedAgain)
{
    scratch s;
    int made = open_file(s.path("doc"));
    ASSERT_GE(made, 0);
    close(made);
    int handle = dos_open(s.path("doc").c_str());
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(descriptor_never_blocks(handle));
    // No descriptor_forget is called by the test between the two questions, so the second answer
    // has to be right after dos_close alone.
    dos_close(handle);
    // The same number, now a pipe (as a FIFO opened next would take it).
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The pipe may already have been given this number, as it was just freed; dup2 of a number
    // onto itself changes nothing and still returns it.
    ASSERT_EQ(dup2(fds[0], handle), handle);
    EXPECT_FALSE(descriptor_never_blocks(handle));
    descriptor_forget(handle);
    close(handle);
    close(fds[0]);
    close(fds[1]);
}

// A call on a file, as dos_read makes it; `during` is what happens while
// the call runs (a signal's handler recording it, a failure).
struct unwaited_read {
    int fd;
    std::function<long()> during;
    long operator()()
    {
        char byte = 0;
        // An empty `during` counts as 0 and goes on to the read. A negative result is returned in
        // place of the read, with errno as `during` left it.
        long failed = during ? during() : 0;
        if (failed < 0)
            return failed;
        // Reads at offset 0 whatever the file position: open_file left it at the end, where a
        // plain read would give 0 and not the 1 the tests expect.
        return pread(fd, &byte, 1, 0);
    }
};

class UnwaitedCall : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fd = open_file(s.path("doc"));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(descriptor_never_blocks(fd));
        // `posix` is shared by the whole process, so both flags are cleared before and after each
        // test; one left set would pass for the effect of a later call.
        posix.redraw_due = false;
        posix.signals.resized = 0;
    }
    void TearDown() override
    {
        descriptor_forget(fd);
        close(fd);
        posix.redraw_due = false;
        posix.signals.resized = 0;
    }
    // States never_blocks outright, which holds because SetUp has asserted it for this descriptor.
    wait_request request() const { return {.fd = fd, .never_blocks = true}; }

    scratch s;
    int fd = -1;
};

TEST_F(UnwaitedCall, ASignalRecordedBeforeIsActedOnBeforeTheCall)
{
    posix.signals.resized = 1;
    bool due_in_call = false;
    long got = blocking_call(request(), unwaited_read{fd, [&] {
                                                          // Sampled from inside the call: looking only
                                                          // afterwards could not tell a signal acted on before
                                                          // the call from one acted on as it returned.
                                                          due_in_call = posix.redraw_due;
                                                          return 0L;
                                                      }});
    EXPECT_EQ(got, 1);
    EXPECT_TRUE(due_in_call);
}

TEST_F(UnwaitedCall, ASignalDuringTheCallIsActedOnAsItReturns)
{
    long got = blocking_call(request(), unwaited_read{fd, [] {
                                                          posix.signals.resized = 1;
                                                          return 0L;
                                                      }});
    EXPECT_EQ(got, 1);
    EXPECT_TRUE(posix.redraw_due);
    // Acting on the signal also uses up its record, so it is not acted on a second time.
    EXPECT_EQ(posix.signals.resized, 0);
}

TEST_F(UnwaitedCall, AnInterruptedCallIsMadeAgainAndOtherFailuresReported)
{
    int calls = 0;
    long got = blocking_call(request(), unwaited_read{fd, [&] {
                                                          // The first run makes calls 1 and fails with EINTR;
                                                          // the second makes it 2 and goes on to read one
                                                          // byte, hence got 1 and calls 2.
                                                          if (++calls > 1)
                                                              return 0L;
                                                          posix.signals.resized = 1;
                                                          errno = EINTR;
                                                          return -1L;
                                                      }});
    EXPECT_EQ(got, 1);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(posix.redraw_due);

    // This one fails with EIO every time, so a loop that retried it would not end. The caller gets
    // the -1 with errno still EIO.
    got = blocking_call(request(), unwaited_read{fd, [] {
                                                     errno = EIO;
                                                     return -1L;
                                                 }});
    EXPECT_EQ(got, -1);
    EXPECT_EQ(errno, EIO);
}

TEST_F(UnwaitedCall, ASignalThatEndsThePagerDuringTheCallEndsItThere)
{
    // The statement runs in a child process, so the signal ends that and not the test run.
    // Reaching _Exit(0) would be a normal exit, which KilledBySignal does not accept.
    EXPECT_EXIT(
        {
            blocking_call(request(), unwaited_read{fd, [] {
                                                       // The signal is only recorded here, not raised, so
                                                       // the death by SIGTERM has to come from
                                                       // blocking_call acting on the record.
                                                       posix.signals.ending = SIGTERM;
                                                       return 0L;
                                                   }});
            std::_Exit(0); // carried on past the signal
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace

// Documents read through views of the mapped file on the real system: the
// bytes are the file's wherever a view starts and ends, the slack past a
// view can be loaded, and a file cut short or grown while it is shown
// neither kills the reader nor hides what a read would find.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "machine/dos.h"
#include "reader/text_reader.h"

namespace {

struct scratch_file {
    std::string path;
    explicit scratch_file(const std::string& bytes)
    {
        char name[] = "/tmp/vellix-mapped-XXXXXX";
        const int fd = mkstemp(name);
        path = fd >= 0 ? name : "";
        if (fd >= 0) {
            write_all(fd, bytes);
            close(fd);
        }
    }
    ~scratch_file()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
    static void write_all(int fd, const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(put, 0);
            done += static_cast<std::size_t>(put);
        }
    }
    void append(const std::string& bytes) const
    {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        write_all(fd, bytes);
        close(fd);
    }
    void cut_to(std::size_t size) const
    {
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    }
};

// Lines of letters and digits that tell every offset apart: no CR, no Ctrl-Z.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\n');
    for (std::size_t i = 0; i < size; ++i)
        if (i % 61 != 60)
            bytes[i] = static_cast<char>('0' + (i * 7 + i / 61) % 43);
    return bytes;
}

// Every byte the reader delivers, to its end.
std::string read_to_end(text_stream& stream)
{
    std::string got;
    for (int byte = stream.read(); byte != text_eof; byte = stream.read())
        got += static_cast<char>(byte);
    return got;
}

constexpr std::size_t page = 4096;
constexpr std::size_t window = 256 * 1024; // as the machine maps them

TEST(mapped_file, views_show_the_files_bytes_and_slack_past_them)
{
    const std::string bytes = pattern(3 * window + 1000);
    scratch_file file(bytes);
    const int handle = dos_open(file.path.c_str());
    ASSERT_GE(handle, 0);
    for (std::size_t offset : {std::size_t{0}, std::size_t{1}, page - 1, page, window - 3,
                               window + 5, bytes.size() - 70000, bytes.size() - 1000}) {
        const dos_view view = dos_map(handle, static_cast<std::int64_t>(offset), 65536);
        ASSERT_NE(view.bytes, nullptr) << "at " << offset;
        EXPECT_EQ(view.size, std::min<std::size_t>(65536, bytes.size() - offset))
            << "at " << offset;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.bytes), view.size),
                  bytes.substr(offset, view.size))
            << "at " << offset;
        unsigned sum = 0; // loaded, whatever stands there
        for (std::size_t i = 0; i < dos_view_slack; ++i)
            sum += view.bytes[view.size + i];
        (void)sum;
    }
    EXPECT_EQ(dos_map(handle, static_cast<std::int64_t>(bytes.size()), 65536).bytes, nullptr)
        << "nothing lies at the end to view";
    dos_close(handle);
}

TEST(mapped_file, standard_input_and_pipes_are_not_viewed)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(dos_map(fds[0], 0, 65536).bytes, nullptr);
    close(fds[0]);
    close(fds[1]);
}

// Sizes about the pages and the blocks: where the slack past the last byte
// cannot be mapped, the last bytes are read instead, and the reader goes
// from views to reads without a byte lost or repeated.
TEST(mapped_file, the_reader_delivers_every_byte_whatever_the_size)
{
    for (std::size_t size :
         {std::size_t{1}, page - 64, page - 63, page, page + 1, std::size_t{65536},
          std::size_t{65537}, window, window + 1, 3 * window - 10, std::size_t{1600000}}) {
        const std::string bytes = pattern(size);
        scratch_file file(bytes);
        text_stream* stream = text_open(file.path.c_str());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(read_to_end(*stream), bytes) << "a file of " << size;
        text_close(stream);
    }
    text_forget_all();
}

TEST(mapped_file, a_seek_back_and_forth_reads_the_bytes_there)
{
    const std::string bytes = pattern(2 * 1024 * 1024);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    for (std::int64_t at : {std::int64_t{1500000}, std::int64_t{10},
                            std::int64_t{2 * 1024 * 1024 - 5}, std::int64_t{700001}}) {
        ASSERT_TRUE(stream->seek(at));
        std::string got;
        for (int i = 0; i < 200; ++i) {
            const int byte = stream->read();
            if (byte == text_eof)
                break;
            got += static_cast<char>(byte);
        }
        EXPECT_EQ(got, bytes.substr(static_cast<std::size_t>(at), 200)) << "at " << at;
    }
    text_close(stream);
    text_forget_all();
}

// Cut short under the reader, the file's lost pages read as NUL bytes at
// most to the end of the block held, and the next view ends the document at
// the new size; the pager is not killed by the fault.
TEST(mapped_file, a_file_cut_short_while_read_ends_at_its_new_size)
{
    const std::string bytes = pattern(4 * 1024 * 1024);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    std::string got;
    for (int i = 0; i < 70000; ++i)
        got += static_cast<char>(stream->read());
    ASSERT_EQ(got, bytes.substr(0, got.size()));
    const std::size_t cut = 100000;
    file.cut_to(cut);
    got += read_to_end(*stream);
    EXPECT_EQ(got.substr(0, cut), bytes.substr(0, cut));
    EXPECT_LE(got.size(), 2 * std::size_t{65536}) << "read on past the block held at the cut";
    EXPECT_EQ(got.find_first_not_of('\0', cut), std::string::npos)
        << "bytes past the cut that are not NUL";
    text_close(stream);

    // Cut to nothing while a window is held far in.
    scratch_file again(bytes);
    stream = text_open(again.path.c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->seek(3 * 1024 * 1024));
    EXPECT_EQ(stream->read(), static_cast<unsigned char>(bytes[3 * 1024 * 1024]));
    again.cut_to(0);
    const std::string rest = read_to_end(*stream);
    EXPECT_LE(rest.size(), std::size_t{65536});
    EXPECT_EQ(rest.find_first_not_of('\0'), std::string::npos);
    text_close(stream);
    text_forget_all();
}

TEST(mapped_file, a_file_that_grows_shows_what_was_added)
{
    const std::string bytes = pattern(600000);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_to_end(*stream), bytes);
    const std::string more = pattern(900000).substr(1000);
    file.append(more);
    EXPECT_EQ(read_to_end(*stream), more);
    text_close(stream);
    text_forget_all();
}

// A fault outside every window still ends the program (by its signal, or
// through a sanitizer's report).
TEST(mapped_file, a_fault_elsewhere_still_ends_the_program)
{
    const std::string bytes = pattern(200000);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->read(), text_eof); // a window is mapped, and its handler in place
    EXPECT_DEATH(
        {
            const int fd = open(file.path.c_str(), O_RDONLY);
            void* other = mmap(nullptr, 3 * page, PROT_READ, MAP_SHARED, fd, 0);
            if (other == MAP_FAILED)
                std::_Exit(3);
            file.cut_to(0);
            volatile unsigned char byte = static_cast<const unsigned char*>(other)[page];
            (void)byte;
            std::_Exit(4);
        },
        "");
    text_close(stream);
    text_forget_all();
}

} // namespace

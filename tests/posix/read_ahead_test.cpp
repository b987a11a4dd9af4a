// Documents read ahead by a thread on the real system: the views are the
// file's bytes wherever they start and end, the slack past a view can be
// loaded, the reader gets every byte across views, reads and seeks, and a
// file cut short or grown while it is shown neither stops the reader nor
// hides what a read would find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include "machine/dos.h"
#include "reader/text_reader.h"

namespace {

struct scratch_file {
    std::string path;
    explicit scratch_file(const std::string& bytes)
    {
        char name[] = "/tmp/vellix-ahead-XXXXXX";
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

constexpr std::size_t block = 65536;          // as the reader asks for
constexpr std::size_t ahead_from = 4 * block; // views from this far in
constexpr std::size_t ring = 6 * block;       // read ahead at most

// The bytes a view shows, as many as a read would give but where the ring
// of blocks read ahead ends (a read may give fewer too); returns them.
std::size_t expect_view(int handle, std::size_t offset, const std::string& bytes)
{
    const dos_view view = dos_map(handle, static_cast<std::int64_t>(offset), block);
    EXPECT_NE(view.bytes, nullptr) << "at " << offset;
    if (view.bytes == nullptr)
        return 0;
    EXPECT_GT(view.size, 0U) << "at " << offset;
    EXPECT_LE(view.size, std::min(block, bytes.size() - offset)) << "at " << offset;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.bytes), view.size),
              bytes.substr(offset, view.size))
        << "at " << offset;
    unsigned sum = 0; // loaded, whatever stands there
    for (std::size_t i = 0; i < dos_view_slack; ++i)
        sum += view.bytes[view.size + i];
    (void)sum;
    return view.size;
}

TEST(read_ahead, views_show_the_files_bytes_straight_on_and_after_seeks)
{
    const std::string bytes = pattern(3 * ring + 1000);
    scratch_file file(bytes);
    const int handle = dos_open(file.path.c_str());
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos_map(handle, 0, block).bytes, nullptr) << "the start of a file is read";
    EXPECT_EQ(dos_map(handle, ahead_from - 1, block).bytes, nullptr);
    // Straight on from where views begin, at offsets that are not blocks
    // apart, so that views run from slot to slot and past the ring's end;
    // and each view taken whole, as the reader does, which shows every byte
    // in turn.
    for (std::size_t offset = ahead_from; offset < bytes.size(); offset += block - 61)
        expect_view(handle, offset, bytes);
    for (std::size_t offset = ahead_from; offset < bytes.size();) {
        const std::size_t shown = expect_view(handle, offset, bytes);
        ASSERT_GT(shown, 0U) << "at " << offset;
        offset += shown;
    }
    // Back, forth, a view again at the same offset, and the last bytes.
    for (std::size_t offset : {ahead_from + 5, ring + 3, ring + 3, 2 * ring - 1, ahead_from + block,
                               bytes.size() - 70000, bytes.size() - 1000, bytes.size() - 1})
        expect_view(handle, offset, bytes);
    EXPECT_EQ(dos_map(handle, static_cast<std::int64_t>(bytes.size()), block).bytes, nullptr)
        << "nothing lies at the end to view";
    EXPECT_EQ(dos_map(handle, static_cast<std::int64_t>(bytes.size()) + 5, block).bytes, nullptr);
    expect_view(handle, ahead_from + 77, bytes); // and views again after the end
    dos_close(handle);
}

// With one processor the thread would only take turns with the pager: the
// file is read as it is asked for.
TEST(read_ahead, one_processor_reads_without_a_thread)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2)
        GTEST_SKIP() << "one processor here";
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    const std::string bytes = pattern(ring + ahead_from);
    scratch_file file(bytes);
    const int handle = dos_open(file.path.c_str());
    ASSERT_GE(handle, 0);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const dos_view view = dos_map(handle, static_cast<std::int64_t>(ahead_from), block);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(view.bytes, nullptr);
    expect_view(handle, ahead_from, bytes); // and with more, a view
    dos_close(handle);
}

TEST(read_ahead, standard_input_and_pipes_are_not_viewed)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(dos_map(fds[0], static_cast<std::int64_t>(ahead_from), block).bytes, nullptr);
    close(fds[0]);
    close(fds[1]);
}

// Sizes about the blocks, the start of views and the ring: the reader goes
// from reads to views, and back to reads at the end, without a byte lost
// or repeated.
TEST(read_ahead, the_reader_delivers_every_byte_whatever_the_size)
{
    for (std::size_t size :
         {std::size_t{1}, block, block + 1, ahead_from - 1, ahead_from, ahead_from + 1,
          ahead_from + 64, ring, ring + ahead_from + 3, 3 * ring - 10, std::size_t{1600000}}) {
        const std::string bytes = pattern(size);
        scratch_file file(bytes);
        text_stream* stream = text_open(file.path.c_str());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(read_to_end(*stream), bytes) << "a file of " << size;
        text_close(stream);
    }
    text_forget_all();
}

TEST(read_ahead, a_seek_back_and_forth_reads_the_bytes_there)
{
    const std::string bytes = pattern(2 * 1024 * 1024);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    for (std::int64_t at :
         {std::int64_t{1500000}, std::int64_t{10}, std::int64_t{2 * 1024 * 1024 - 5},
          std::int64_t{700001}, std::int64_t{300000}, std::int64_t{1500000}}) {
        ASSERT_TRUE(stream->seek(at));
        std::string got;
        for (int i = 0; i < 200000; ++i) {
            const int byte = stream->read();
            if (byte == text_eof)
                break;
            got += static_cast<char>(byte);
        }
        EXPECT_EQ(got, bytes.substr(static_cast<std::size_t>(at), 200000)) << "at " << at;
    }
    text_close(stream);
    text_forget_all();
}

// Documents read by turns, more of them than have threads: the reading
// goes from one to the other, and each one's bytes stay its own.
TEST(read_ahead, documents_read_by_turns_keep_their_bytes)
{
    std::vector<std::string> bytes;
    std::vector<std::unique_ptr<scratch_file>> files;
    std::vector<text_stream*> streams;
    for (std::size_t i = 0; i < 6; ++i) {
        bytes.push_back(pattern(1200000 + 70001 * i).substr(i));
        files.push_back(std::make_unique<scratch_file>(bytes.back()));
        streams.push_back(text_open(files.back()->path.c_str()));
        ASSERT_NE(streams.back(), nullptr);
    }
    std::vector<std::string> got(streams.size());
    for (bool more = true; more;) {
        more = false;
        for (std::size_t s = 0; s < streams.size(); ++s)
            for (int i = 0; i < 100000; ++i) {
                const int byte = streams[s]->read();
                if (byte == text_eof)
                    break;
                got[s] += static_cast<char>(byte);
                more = true;
            }
    }
    for (std::size_t s = 0; s < streams.size(); ++s) {
        EXPECT_EQ(got[s], bytes[s]) << "document " << s;
        text_close(streams[s]);
    }
    text_forget_all();
}

// Closed while its thread reads on: the close waits for it, and documents
// opened after it read as they should.
TEST(read_ahead, documents_closed_while_read_ahead)
{
    const std::string bytes = pattern(3 * 1024 * 1024);
    scratch_file file(bytes);
    for (int round = 0; round < 20; ++round) {
        text_stream* stream = text_open(file.path.c_str());
        ASSERT_NE(stream, nullptr);
        const std::size_t far = ahead_from + static_cast<std::size_t>(round) * 3001;
        std::string got;
        for (std::size_t i = 0; i < far + 10; ++i)
            got += static_cast<char>(stream->read());
        ASSERT_EQ(got, bytes.substr(0, got.size())) << "round " << round;
        text_close(stream);
    }
    text_forget_all();
}

// Cut short under the reader: what was read ahead before the cut may still
// show, the document then ends, and nothing past what the file ever held
// turns up; cut to nothing far in, the same.
TEST(read_ahead, a_file_cut_short_while_read_ends)
{
    const std::string bytes = pattern(4 * 1024 * 1024);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    std::string got;
    for (std::size_t i = 0; i < ahead_from + 70000; ++i)
        got += static_cast<char>(stream->read());
    ASSERT_EQ(got, bytes.substr(0, got.size()));
    file.cut_to(ahead_from + 100000);
    got += read_to_end(*stream);
    EXPECT_EQ(got, bytes.substr(0, got.size())) << "bytes the file never held there";
    EXPECT_GE(got.size(), ahead_from + 100000);
    EXPECT_LE(got.size(), ahead_from + 70000 + ring + 2 * block) << "read on far past the cut";
    text_close(stream);

    scratch_file again(bytes);
    stream = text_open(again.path.c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->seek(3 * 1024 * 1024));
    EXPECT_EQ(stream->read(), static_cast<unsigned char>(bytes[3 * 1024 * 1024]));
    again.cut_to(0);
    const std::string rest = read_to_end(*stream);
    EXPECT_LE(rest.size(), ring + 2 * block);
    EXPECT_EQ(rest, bytes.substr(3 * 1024 * 1024 + 1, rest.size()));
    text_close(stream);
    text_forget_all();
}

TEST(read_ahead, a_file_that_grows_shows_what_was_added)
{
    const std::string bytes = pattern(600000);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_to_end(*stream), bytes);
    const std::string more = pattern(900000).substr(1000);
    file.append(more);
    EXPECT_EQ(read_to_end(*stream), more);
    file.append("and a last line\n");
    EXPECT_EQ(read_to_end(*stream), "and a last line\n");
    text_close(stream);
    text_forget_all();
}

} // namespace

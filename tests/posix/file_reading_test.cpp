// Documents read on the real system: the reader gets every byte of a file
// whatever its size and wherever it seeks, documents read by turns keep
// their own bytes, a file cut short or grown while it is shown neither
// stops the reader nor hides what a read would find, and a pipe's bytes
// come whole however its writer hands them over; what cannot be opened says
// why in words that are true of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reader/text_reader.h"

namespace {

struct scratch_file {
    std::string path;
    explicit scratch_file(const std::string& bytes)
    {
        char name[] = "/tmp/vellix-reading-XXXXXX";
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

// The text mode's view of bytes: CR LF as LF.
std::string as_text(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return text;
}

// Every byte the reader delivers, to its end.
std::string read_to_end(text_stream& stream)
{
    std::string got;
    for (int byte = stream.read(); byte != text_eof; byte = stream.read())
        got += static_cast<char>(byte);
    return got;
}

constexpr std::size_t block = 65536; // as the reader reads

// Sizes about the reader's blocks: no byte lost or repeated where one read
// ends and the next begins, nor at the end.
TEST(file_reading, the_reader_delivers_every_byte_whatever_the_size)
{
    for (std::size_t size : {std::size_t{1}, block - 1, block, block + 1, 4 * block - 1, 4 * block,
                             4 * block + 64, 6 * block, 10 * block + 3, std::size_t{1600000}}) {
        const std::string bytes = pattern(size);
        scratch_file file(bytes);
        text_stream* stream = text_open(file.path.c_str());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(read_to_end(*stream), bytes) << "a file of " << size;
        text_close(stream);
    }
    text_forget_all();
}

// A CR LF pair with its CR the last byte of each read of the file, and a
// lone CR there too: the pair is still one newline, the lone CR itself.
TEST(file_reading, a_cr_lf_split_between_two_reads_is_one_newline)
{
    std::string bytes = pattern(5 * block + 100);
    for (std::size_t at = block - 1; at + 1 < bytes.size(); at += block) {
        bytes[at] = '\r';
        bytes[at + 1] = at / block == 2 ? 'x' : '\n';
    }
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_to_end(*stream), as_text(bytes));
    text_close(stream);
    text_forget_all();
}

TEST(file_reading, a_seek_back_and_forth_reads_the_bytes_there)
{
    const std::string bytes = pattern(2 * 1024 * 1024);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    for (std::int64_t at :
         {std::int64_t{1500000}, std::int64_t{10}, std::int64_t{2 * 1024 * 1024 - 5},
          std::int64_t{700001}, std::int64_t{300000}, std::int64_t{1500000}}) {
        ASSERT_TRUE(stream->seek(at));
        EXPECT_EQ(stream->tell(), at);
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

// Documents read by turns: the reading goes from one to the other, and each
// one's bytes stay its own.
TEST(file_reading, documents_read_by_turns_keep_their_bytes)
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

// Cut short under the reader: what it held before the cut may still show,
// the document then ends, and nothing past what the file ever held turns
// up; cut to nothing far in, the same.
TEST(file_reading, a_file_cut_short_while_read_ends)
{
    const std::string bytes = pattern(4 * 1024 * 1024);
    scratch_file file(bytes);
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    const std::size_t before_cut = 4 * block + 70000;
    std::string got;
    for (std::size_t i = 0; i < before_cut; ++i)
        got += static_cast<char>(stream->read());
    ASSERT_EQ(got, bytes.substr(0, got.size()));
    file.cut_to(before_cut + 30000);
    got += read_to_end(*stream);
    EXPECT_EQ(got, bytes.substr(0, got.size())) << "bytes the file never held there";
    EXPECT_GE(got.size(), before_cut + 30000);
    EXPECT_LE(got.size(), before_cut + block) << "read on past the cut";
    text_close(stream);

    scratch_file again(bytes);
    stream = text_open(again.path.c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->seek(3 * 1024 * 1024));
    EXPECT_EQ(stream->read(), static_cast<unsigned char>(bytes[3 * 1024 * 1024]));
    again.cut_to(0);
    const std::string rest = read_to_end(*stream);
    EXPECT_LT(rest.size(), block);
    EXPECT_EQ(rest, bytes.substr(3 * 1024 * 1024 + 1, rest.size()));
    text_close(stream);
    text_forget_all();
}

TEST(file_reading, a_file_that_grows_shows_what_was_added)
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

// A FIFO whose writer hands its bytes over in pieces of every size, some
// ending on the CR of a CR LF pair: every byte comes, in text mode, and
// the document cannot be repositioned.
// A small file rewritten in place while it is shown (by an editor that
// writes over it, or by a command of !): going back to the start reads what
// it holds now, not the block read before.
TEST(file_reading, a_rewind_after_the_file_is_rewritten_reads_the_new_text)
{
    scratch_file file("old text\n");
    text_forget_all();
    text_stream* stream = text_open(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_to_end(*stream), "old text\n");
    file.cut_to(0);
    file.append("new words\n");
    ASSERT_TRUE(stream->rewind());
    EXPECT_EQ(read_to_end(*stream), "new words\n");
    ASSERT_TRUE(stream->seek(4));
    EXPECT_EQ(read_to_end(*stream), "words\n") << "a seek within the old block reads afresh too";
    text_close(stream);
}

TEST(file_reading, a_pipe_gives_every_byte_however_it_is_written)
{
    char dir[] = "/tmp/vellix-reading-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes;
    std::vector<std::size_t> pieces; // where each write ends
    const std::size_t sizes[] = {1, 7, 4096, 70000, block, 3, block + 1};
    for (std::size_t k = 0; bytes.size() < 1000000; ++k) {
        bytes += pattern(sizes[k % 7]);
        if (k % 3 == 0)
            bytes += "\r";
        pieces.push_back(bytes.size());
        if (k % 3 == 0)
            bytes += "\n";
    }
    pieces.push_back(bytes.size());
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        std::size_t done = 0;
        for (std::size_t end : pieces)
            while (fd >= 0 && done < end) {
                const ssize_t put = write(fd, bytes.data() + done, end - done);
                if (put <= 0)
                    _exit(1);
                done += static_cast<std::size_t>(put);
            }
        _exit(fd >= 0 ? 0 : 1);
    }
    text_stream* stream = text_open(fifo.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_to_end(*stream), as_text(bytes));
    EXPECT_EQ(stream->tell(), -1);
    EXPECT_FALSE(stream->seek(0));
    text_close(stream);
    text_forget_all();
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unlink(fifo.c_str());
    rmdir(dir);
}

// What the message after a failed open says: the system's words, true of
// the name (a folder opens on this system, and is refused as what it is; a
// terminal is refused because its text would be the keys).
TEST(file_reading, what_cannot_be_opened_is_refused_with_a_true_cause)
{
    char dir[] = "/tmp/vellix-reading-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const scratch_file file("text\n");
    int master = -1;
    int slave = -1;
    char terminal[128] = {};
    ASSERT_EQ(openpty(&master, &slave, terminal, nullptr, nullptr), 0);
    struct refusal {
        std::string name;
        const char* cause;
    };
    const refusal cases[] = {
        {std::string(dir) + "/missing", "No such file or directory"},
        {dir, "Is a directory"},
        {file.path + "/below", "Not a directory"},
        {terminal, "Device or resource busy"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_open(c.name.c_str()), nullptr);
        ASSERT_NE(text_open_cause(), nullptr);
        EXPECT_STREQ(text_open_cause(), c.cause);
    }
    close(slave);
    close(master);
    rmdir(dir);
    text_forget_all();
}

} // namespace

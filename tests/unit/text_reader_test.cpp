// The text reader: what a document's bytes are delivered as, and where tell,
// pushback and seek leave a stream.
#include "reader/text_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/fake/fake.h"

using namespace std::string_literals;

namespace {

// Runs scripted reads, pushbacks, tells and seeks against the text reader on top of a fake machine
// that supplies files, standard input and failures. Two tables drive most of the work: one for
// single characters through run_steps, one for whole characters through characters_of, each
// replayed over several ways of delivering the same bytes. Further tests build documents of
// several blocks, so that pairs, characters and colour sequences fall across block boundaries.
// Reader and fake both keep state between calls, so both are cleared before each test and again
// before each table case.
constexpr int lf = 10;
constexpr int cr = 13;
constexpr std::size_t block = 64 * 1024;

class text_reader : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The reader outlives a single test: it keeps one standard input stream and the cause of
        // the last open. Without this, a test could go on from where an earlier one stopped
        // reading.
        text_forget_all();
        fake::reset();
    }
    void TearDown() override { text_forget_all(); }
};

// Where the bytes come from: a document read in one go, a document the
// system hands over a byte at a time (so a CR LF pair is split across two
// reads, and every seek has to go to the system), or a pipe on standard
// input doing the same.
enum class source { document, document_bytewise, stdin_bytewise };

const char* source_name(source from)
{
    switch (from) {
    case source::document:
        return "document";
    case source::document_bytewise:
        return "document, one byte per read";
    case source::stdin_bytewise:
        return "standard input, one byte per read";
    }
    return "?";
}

text_stream* open_from(source from, const std::string& bytes)
{
    // The limit has to be in place before the stream makes its first read, or a whole document
    // could arrive in one go and the split cases would test nothing new.
    if (from != source::document)
        fake::set_read_limit(1);
    if (from == source::stdin_bytewise) {
        fake::set_stdin(bytes);
        return text_stdin();
    }
    fake::add_file("doc", bytes);
    return text_open("doc");
}

// One step on a stream, with what it must give.
struct step {
    // The enumerators live inside step, so the helpers below can be called reads, pushes, tells
    // and seeks without clashing with them.
    enum kind { read, push_back, tell, seek } op;
    std::int64_t
        value; // read: the character; push_back: what is pushed; tell: the offset; seek: where
};

step reads(int ch)
{
    return {step::read, ch};
}
step pushes(int ch)
{
    return {step::push_back, ch};
}
step tells(std::int64_t offset)
{
    return {step::tell, offset};
}
step seeks(std::int64_t offset)
{
    return {step::seek, offset};
}

// These characters, then end-of-data three times: it stays.
std::vector<step> delivers(std::vector<int> characters)
{
    std::vector<step> steps;
    for (int ch : characters)
        steps.push_back(reads(ch));
    // Asking more than once shows that the end is a lasting state, and that a CR or Ctrl-Z before
    // it does not bring further data on a later call.
    for (int i = 0; i < 3; ++i)
        steps.push_back(reads(text_eof));
    return steps;
}

struct reader_case {
    const char* what;
    std::string bytes;
    std::vector<step> steps;
};

// Literals are broken after \x1a where a letter such as B or C follows, because a hex escape would
// swallow that letter as another digit. The s suffix keeps the zero byte, which would otherwise
// end the string after two bytes. Offsets count bytes of the document, not characters delivered:
// in "A\r\nB" the pair covers offsets 1 and 2, so tell goes from 1 to 3 on one read, and pushing
// the LF back returns it to 1. A Ctrl-Z is not passed: in "AB\x1aC" tell stays at 2 however often
// the end is read.
const reader_case reader_cases[] = {
    {"CR LF is one LF", "A\r\nB", delivers({'A', lf, 'B'})},
    {"a lone CR is a CR", "A\rB", delivers({'A', cr, 'B'})},
    {"CR as the very last byte is delivered", "A\r", delivers({'A', cr})},
    {"CR CR LF is CR then LF", "\r\r\n", delivers({cr, lf})},
    {"LF CR is LF then CR", "\n\rx", delivers({lf, cr, 'x'})},
    {"CR LF CR LF is two LFs", "\r\n\r\n", delivers({lf, lf})},
    {"a CR before a Ctrl-Z is a CR",
     "A\r\x1a"
     "B",
     delivers({'A', cr})},
    {"nothing after a Ctrl-Z",
     "A\x1a"
     "B\r\nC",
     delivers({'A'})},
    {"a Ctrl-Z first gives nothing",
     "\x1a"
     "ABC",
     delivers({})},
    {"a zero-length document gives nothing", "", delivers({})},
    {"other bytes are as they are", "\x80\xff\x00\x01\x1b\x7f\t"s,
     delivers({0x80, 0xFF, 0, 1, 27, 127, 9})},

    {"a pushed-back third byte is not yet delivered",
     "ABCD",
     {reads('A'), reads('B'), reads('C'), pushes('C'), tells(2), tells(2), reads('C'), tells(3),
      reads('D')}},
    {"tell counts the CR of a pair",
     "A\r\nB",
     {tells(0), reads('A'), tells(1), reads(lf), tells(3), reads('B'), tells(4), reads(text_eof),
      tells(4)}},
    {"a pushed-back LF of a pair begins at its CR",
     "A\r\nB",
     {reads('A'), reads(lf), pushes(lf), tells(1), reads(lf), tells(3), reads('B')}},
    {"a pushed-back lone CR",
     "A\rB",
     {reads('A'), reads(cr), pushes(cr), tells(1), reads(cr), tells(2), reads('B')}},
    {"the stream stays on a Ctrl-Z",
     "AB\x1a"
     "C",
     {reads('A'), reads('B'), reads(text_eof), tells(2), reads(text_eof), tells(2)}},
    {"seek empties the pushback slot",
     "ABC",
     {reads('A'), reads('B'), pushes('B'), seeks(0), reads('A'), reads('B'), reads('C')}},
    {"seek forward then back",
     "ABCDEF",
     {seeks(4), tells(4), reads('E'), seeks(1), reads('B'), tells(2)}},
    {"seek just past what was read",
     "ABCD",
     {reads('A'), seeks(2), reads('C'), tells(3), seeks(1), reads('B')}},
    {"rewind after the end starts again",
     "xy",
     {reads('x'), reads('y'), reads(text_eof), seeks(0), tells(0), reads('x'), tells(1)}},
    {"seek to the CR of a pair gives the pair",
     "A\r\nB",
     {reads('A'), reads(lf), reads('B'), seeks(1), reads(lf), tells(3), reads('B')}},
    {"seek to the LF of a pair gives that LF alone",
     "A\r\nB",
     {seeks(2), reads(lf), tells(3), reads('B')}},
    {"seek before a Ctrl-Z reads up to it again",
     "A\x1a"
     "B",
     {reads('A'), reads(text_eof), seeks(0), reads('A'), reads(text_eof), tells(1)}},
};

// Picks out the cases that standard input cannot run, since there tell gives -1 and seek is
// refused. Each case in the table that pushes back also tells or seeks, so pushback on standard
// input is covered only by its own test.
bool repositions(const std::vector<step>& steps)
{
    for (const step& s : steps)
        if (s.op == step::tell || s.op == step::seek)
            return true;
    return false;
}

void run_steps(text_stream& stream, const std::vector<step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Failures are reported from inside this shared function, so the step number is what leads
        // back to the entry in the table.
        SCOPED_TRACE("step " + std::to_string(i));
        const step& s = steps[i];
        switch (s.op) {
        case step::read:
            EXPECT_EQ(stream.read(), s.value);
            break;
        case step::push_back:
            stream.push_back(static_cast<int>(s.value));
            break;
        case step::tell:
            EXPECT_EQ(stream.tell(), s.value);
            break;
        case step::seek:
            // A seek in a script must succeed; refused seeks are tested apart from the table. The
            // checks here do not stop the run, so later steps still execute after a mismatch.
            EXPECT_TRUE(stream.seek(s.value));
            break;
        }
    }
}

TEST_F(text_reader, edge_cases)
{
    for (source from : {source::document, source::document_bytewise, source::stdin_bytewise}) {
        for (const reader_case& c : reader_cases) {
            // Standard input has no offsets: its own test below.
            if (from == source::stdin_bytewise && repositions(c.steps))
                continue;
            SCOPED_TRACE(std::string(c.what) + ", from " + source_name(from));
            // Each case starts from an unread stream. This matters most for standard input, where
            // text_stdin hands back the same stream until the reader forgets it.
            text_forget_all();
            fake::reset();
            text_stream* stream = open_from(from, c.bytes);
            ASSERT_NE(stream, nullptr);
            run_steps(*stream, c.steps);
        }
    }
}

TEST_F(text_reader, standard_input_cannot_be_repositioned)
{
    fake::set_stdin("ABC\r\nD");
    text_stream& in = *text_stdin();
    // The answer is -1 even before anything has been read, so it does not depend on the position.
    EXPECT_EQ(in.tell(), -1);
    EXPECT_EQ(in.read(), 'A');
    EXPECT_FALSE(in.rewind());
    EXPECT_EQ(in.read(), 'B') << "a rewind changes nothing";
    EXPECT_EQ(in.read(), 'C');
    // Filling the pushback slot first gives the refused seek something to lose: had it cleared the
    // slot, the next read would give the newline instead of C.
    in.push_back('C');
    EXPECT_EQ(in.tell(), -1);
    EXPECT_FALSE(in.seek(0));
    EXPECT_EQ(in.read(), 'C') << "a refused seek leaves the pushback too";
    EXPECT_EQ(in.read(), lf);
    EXPECT_EQ(in.tell(), -1);
    EXPECT_EQ(in.read(), 'D');
    EXPECT_EQ(in.read(), text_eof);
    EXPECT_EQ(text_stdin(), &in) << "standard input is one stream";
}

// A document larger than one read of the reader, every byte telling its
// own offset: a letter that repeats only every 26 bytes, and a CR LF pair
// across the first boundary.
std::string large_document()
{
    // That is 197608 bytes: three full blocks and a part of a fourth, so the last read of data is
    // a short one.
    std::string bytes(3 * block + 1000, ' ');
    // A block is 65536 bytes, which leaves 16 when divided by 26, so landing a block away shows up
    // as another letter. Offset 1000 holds 'm' (1000 % 26 is 12), while offset 66536 holds 'c'.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    bytes[block - 1] = '\r';
    bytes[block] = '\n';
    return bytes;
}

// Knows nothing of the CR LF pair, so it must not be asked about offsets block - 1 and block,
// where it would give a letter that large_document has overwritten.
int letter_at(std::int64_t offset)
{
    return 'a' + static_cast<int>(offset % 26);
}

TEST_F(text_reader, a_pair_split_between_two_blocks_is_one_newline)
{
    std::string bytes = large_document();
    fake::add_file("big", bytes);
    text_stream& stream = *text_open("big");
    // Stops after offset 65534, the last letter before the CR, so that the next read has to fetch
    // a new block to find out whether an LF follows.
    for (std::size_t i = 0; i + 1 < block; ++i)
        ASSERT_EQ(stream.read(), letter_at(static_cast<std::int64_t>(i))) << "at " << i;
    EXPECT_EQ(stream.read(), lf);
    EXPECT_EQ(stream.tell(), static_cast<std::int64_t>(block + 1));
    EXPECT_EQ(stream.read(), letter_at(block + 1));

    ASSERT_TRUE(stream.seek(block - 1));
    EXPECT_EQ(stream.read(), lf) << "the pair again, from its CR";
    ASSERT_TRUE(stream.seek(block - 2));
    EXPECT_EQ(stream.read(), letter_at(block - 2));
    // Having read the letter before the pair, the stream stands on the CR at 65535. Looking ahead
    // must not show in tell.
    EXPECT_EQ(stream.tell(), static_cast<std::int64_t>(block - 1));
}

TEST_F(text_reader, seeks_across_blocks_land_on_the_byte_asked_for)
{
    std::string bytes = large_document();
    fake::add_file("big", bytes);
    text_stream& stream = *text_open("big");
    // Reads 131572 characters, one of which is the pair, so the stream stands at offset 131573, in
    // the third block, before the first seek back.
    for (std::size_t i = 0; i < 2 * block + 500; ++i)
        stream.read();
    // The order mixes long jumps back and forward: into the first block, to the last byte at
    // 197607, into the third block, to the byte just after the LF, and to the start. None of them
    // falls on the pair, where letter_at would not hold.
    for (std::int64_t offset :
         {std::int64_t{1000}, std::int64_t{3 * block + 999}, std::int64_t{2 * block + 10},
          std::int64_t{block + 1}, std::int64_t{0}}) {
        SCOPED_TRACE("seek to " + std::to_string(offset));
        ASSERT_TRUE(stream.seek(offset));
        EXPECT_EQ(stream.tell(), offset);
        EXPECT_EQ(stream.read(), letter_at(offset));
        EXPECT_EQ(stream.tell(), offset + 1);
    }
    ASSERT_TRUE(stream.seek(static_cast<std::int64_t>(bytes.size()) - 1));
    EXPECT_EQ(stream.read(), letter_at(static_cast<std::int64_t>(bytes.size()) - 1));
    EXPECT_EQ(stream.read(), text_eof);
}

TEST_F(text_reader, reads_in_large_blocks)
{
    std::string bytes = large_document();
    fake::add_file("big", bytes);
    text_stream& stream = *text_open("big");
    // The document holds no Ctrl-Z, so the loop ends only at the real end of the data.
    while (stream.read() != text_eof) {
    }
    // Four blocks of data, the pair at the first boundary and the read that
    // finds the end: far from one system call per byte.
    EXPECT_LE(fake::reads(), bytes.size() / block + 3);
}

TEST_F(text_reader, offsets_beyond_four_gigabytes_are_kept)
{
    fake::add_file("doc", "x");
    text_stream& stream = *text_open("doc");
    // This is 5368709127. Cut to 32 bits it would become 1073741831, so a narrow offset anywhere
    // on the way shows in tell. The document has a single byte, so the seek also has to be
    // accepted far past its end.
    const std::int64_t far = (std::int64_t{5} << 30) + 7;
    ASSERT_TRUE(stream.seek(far));
    EXPECT_EQ(stream.tell(), far);
}

TEST_F(text_reader, what_cannot_be_opened_yields_no_stream)
{
    fake::add_directory("folder");
    EXPECT_EQ(text_open("missing"), nullptr);
    EXPECT_EQ(text_open("folder"), nullptr);
    // A directory that was opened and then turned down would still count here if it were not
    // released.
    EXPECT_EQ(fake::open_documents(), 0u);
}

// The cause is the open's own, kept past a later failure of another call,
// and gone once an open succeeds.
TEST_F(text_reader, the_cause_of_a_failed_open_is_kept_until_the_next_open)
{
    fake::add_file("doc", "abc");
    fake::fail_open("locked", 0, "Permission denied");
    EXPECT_EQ(text_open("locked"), nullptr);
    // This success clears the cause left by "locked". The stream is kept unread, so that its first
    // read can be made to fail further down.
    text_stream& stream = *text_open("doc");
    EXPECT_EQ(text_open_cause(), nullptr);
    EXPECT_EQ(text_open("missing"), nullptr);
    // Must come after the failed open of "missing": the read error then happens while that open's
    // cause is waiting, and would replace it if the two shared a place.
    fake::remove_file("doc");
    EXPECT_EQ(stream.read(), text_eof); // a read that fails with a cause of its own
    ASSERT_NE(text_open_cause(), nullptr);
    EXPECT_STREQ(text_open_cause(), "No such file or directory");
    EXPECT_EQ(text_open_machine_cause(), nullptr) << "the file's fault, not the machine's";
}

TEST_F(text_reader, a_read_error_is_end_of_data)
{
    fake::add_file("doc", "abc");
    text_stream& stream = *text_open("doc");
    // Removed before the first read, so none of the three bytes are already in the reader's block
    // and the read has to go to the system and fail.
    fake::remove_file("doc");
    EXPECT_EQ(stream.read(), text_eof);
    EXPECT_EQ(stream.read(), text_eof);
}

TEST_F(text_reader, close_releases_documents_but_never_standard_input)
{
    fake::add_file("a", "1");
    fake::add_file("b", "2");
    fake::set_stdin("in");
    text_stream* a = text_open("a");
    text_open("b");
    // Opening the same name again gives another open document rather than sharing the first, hence
    // three and not two below.
    text_open("b");
    ASSERT_EQ(fake::open_documents(), 3u);
    text_close(a);
    EXPECT_EQ(fake::open_documents(), 2u);
    text_stream* in = text_stdin();
    text_close(in);
    EXPECT_EQ(in->read(), 'i') << "standard input stays open";
    text_close_all();
    EXPECT_EQ(fake::open_documents(), 0u);
    // Gets 'n' and not 'i': closing everything neither restarts standard input nor loses the byte
    // already read ahead of it.
    EXPECT_EQ(text_stdin()->read(), 'n');
}

// --- Whole characters, in a terminal of today ----------------------------------------------------

// What read_char gives, one entry a call: the bytes of each character ("" at
// the end of the data), with '*' in front of a colour sequence.
std::vector<std::string> characters_of(text_stream& stream, std::size_t most = 256)
{
    std::vector<std::string> got;
    // One object serves all the calls, so read_char has to set each field anew; a colour flag left
    // over from the last character would put a '*' where none belongs.
    text_char c;
    for (std::size_t i = 0; i < most; ++i) {
        stream.read_char(c);
        // Built from the size, not from a terminator, so a zero byte would be kept too.
        std::string bytes(reinterpret_cast<const char*>(c.bytes), c.size);
        got.push_back((c.colour ? "*" : "") + bytes);
        if (c.first == text_eof) {
            EXPECT_EQ(c.size, 0);
            break;
        }
        // The cast keeps high bytes positive: 0xE6 must compare as 230, not as a negative char.
        EXPECT_EQ(c.first, static_cast<unsigned char>(bytes[0]));
    }
    return got;
}

struct whole_case {
    const char* what;
    std::string bytes;
    bool utf8; // else read as PC text, whatever the bytes
    std::vector<std::string> characters;
};

// A std::string, so that the table can join it to literals with +. It has to stay above
// whole_cases, because objects in one file are initialised in the order they are defined and the
// table copies from it.
const std::string esc = "\x1b";

// Bytes that do not form a whole character or a finished sequence are given one at a time and none
// are lost: "\xE6\r\n" gives the lone E6 and then the newline. C2 9B is well-formed UTF-8 but
// stands for a control, so it is split as well. Of the finished sequences, the one that erases
// comes whole but without the colour mark, while ESC [6n falls apart into four bytes.
const whole_case whole_cases[] = {
    {"ASCII byte by byte", "ab\r\nc", true, {"a", "b", "\n", "c", ""}},
    {"characters of two, three and four bytes",
     "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80",
     true,
     {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", ""}},
    {"PC text is byte by byte", "\xC3\xA9\xDA\xC4", false, {"\xC3", "\xA9", "\xDA", "\xC4", ""}},
    {"stray and overlong bytes are one each",
     "\x80\xC0\xAF\xC3"
     "a",
     true,
     {"\x80", "\xC0", "\xAF", "\xC3", "a", ""}},
    {"a C1 control is two bytes", "\xC2\x9B", true, {"\xC2", "\x9B", ""}},
    {"cut short by the end of the data", "\xE6\x97", true, {"\xE6", "\x97", ""}},
    {"cut short by a Ctrl-Z", "\xE6\x97\x1a\xA5", true, {"\xE6", "\x97", ""}},
    {"cut short by a CR LF", "\xE6\r\n", true, {"\xE6", "\n", ""}},
    {"a colour sequence is one",
     "a" + esc + "[1;33mb" + esc + "[m",
     true,
     {"a", "*" + esc + "[1;33m", "b", "*" + esc + "[m", ""}},
    {"a colour sequence in PC text", esc + "[44m\xB0", false, {"*" + esc + "[44m", "\xB0", ""}},
    {"a sequence that erases is one character, other escapes are bytes",
     esc + "[2J" + esc + "[6n",
     true,
     {esc + "[2J", esc, "[", "6", "n", ""}},
    {"an unterminated sequence is bytes", esc + "[31", true, {esc, "[", "3", "1", ""}},
    {"a Ctrl-Z inside a sequence ends it and the data", esc + "[3\x1am", true, {esc, "[", "3", ""}},
    {"a sequence too long is bytes", esc + "[" + std::string(62, '1') + "m", true,
     [] {
         // The sequence is 65 bytes long (ESC, '[', 62 digits and 'm'), and it is expected back as
         // 65 single entries plus the empty one for the end.
         std::vector<std::string> v{esc, "["};
         for (int i = 0; i < 62; ++i)
             v.push_back("1");
         v.push_back("m");
         v.push_back("");
         return v;
     }()},
};

TEST_F(text_reader, whole_characters_however_the_data_come)
{
    for (source from : {source::document, source::document_bytewise, source::stdin_bytewise}) {
        for (const whole_case& c : whole_cases) {
            SCOPED_TRACE(std::string(c.what) + ", from " + source_name(from));
            text_forget_all();
            fake::reset();
            text_stream* stream = open_from(from, c.bytes);
            ASSERT_NE(stream, nullptr);
            // Set before the first read_char, which would otherwise choose the text itself on
            // meeting a high byte. With utf8 true the stream is left undecided, as it was opened.
            if (!c.utf8)
                stream->code_page = 437;
            EXPECT_EQ(characters_of(*stream), c.characters);
        }
    }
}

TEST_F(text_reader, a_pushed_back_character_comes_back_whole)
{
    // Standard input is left out because the offsets checked here do not exist for it.
    for (source from : {source::document, source::document_bytewise}) {
        SCOPED_TRACE(source_name(from));
        text_forget_all();
        fake::reset();
        text_stream& stream = *open_from(from, "a\xE6\x97\xA5"
                                               "b");
        text_char c;
        stream.read_char(c);
        stream.read_char(c);
        ASSERT_EQ(c.size, 3);
        // The character covers offsets 1 to 3, after the 'a' at 0.
        EXPECT_EQ(stream.tell(), 4);
        stream.push_back(c);
        EXPECT_EQ(stream.tell(), 1) << "where the character begins";
        EXPECT_EQ(stream.held_count(), 0u) << "nothing is held while it waits";
        text_char again;
        stream.read_char(again);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.bytes), again.size),
                  "\xE6\x97\xA5");
        EXPECT_EQ(stream.tell(), 4);
        // Pushed back again, it can also be read a byte at a time.
        stream.push_back(again);
        // Once pushed back, the character is served in pieces, and tell moves by one byte for
        // each: 2 after the E6, where reading it whole gave 4.
        EXPECT_EQ(stream.read(), 0xE6);
        EXPECT_EQ(stream.tell(), 2);
        EXPECT_EQ(stream.read(), 0x97);
        EXPECT_EQ(stream.read(), 0xA5);
        EXPECT_EQ(stream.read(), 'b');
        // A seek forgets it.
        stream.push_back(again);
        ASSERT_TRUE(stream.seek(0));
        EXPECT_EQ(characters_of(stream), (std::vector<std::string>{"a", "\xE6\x97\xA5", "b", ""}));
    }
}

TEST_F(text_reader, a_character_split_between_two_blocks_is_whole)
{
    // A character of three bytes across the first boundary of the reader's
    // blocks, then a colour sequence across the second.
    std::string bytes(block - 1, 'a');
    bytes += "\xE6\x97\xA5";
    // The three-byte character starts at 65535, so these letters run from 65538 to 131067. The
    // 11-byte sequence then starts at 131068, with four bytes before the boundary at 131072 and
    // seven after it. Changing either length means working out both positions again.
    bytes += std::string(block - 6, 'b');
    bytes += "\x1b[38;5;208m";
    bytes += "c";
    fake::add_file("big", bytes);
    text_stream& stream = *text_open("big");
    text_char c;
    for (std::size_t i = 0; i + 1 < block; ++i)
        stream.read_char(c);
    stream.read_char(c);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.bytes), c.size), "\xE6\x97\xA5");
    EXPECT_EQ(stream.tell(), static_cast<std::int64_t>(block + 2));
    for (std::size_t i = 0; i + 6 < block; ++i) {
        stream.read_char(c);
        ASSERT_EQ(c.first, 'b');
    }
    stream.read_char(c);
    EXPECT_TRUE(c.colour);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.bytes), c.size), "\x1b[38;5;208m");
    stream.read_char(c);
    EXPECT_EQ(c.first, 'c');
    // Offsets still hold after the bytes held were moved.
    ASSERT_TRUE(stream.seek(block - 1));
    stream.read_char(c);
    EXPECT_EQ(c.size, 3);
    ASSERT_TRUE(stream.seek(5));
    EXPECT_EQ(stream.read(), 'a');
}

TEST_F(text_reader, reading_whole_characters_decides_which_text_at_the_first_high_byte)
{
    fake::add_file("pc", "ok\r\n\xDA\xC4\xC4\xC4\xBF\r\n");
    text_stream& pc = *text_open("pc");
    // Three characters stop just short of the first high byte, so the stream is still undecided at
    // the next check.
    EXPECT_EQ(characters_of(pc, 3), (std::vector<std::string>{"o", "k", "\n"}));
    EXPECT_EQ(pc.code_page, 0);
    // DA C4 cannot be UTF-8, as C4 is no continuation byte. The closing C4 BF would be a valid
    // pair by itself, yet it comes as two characters because the choice has already been made for
    // the whole stream.
    EXPECT_EQ(characters_of(pc, 6),
              (std::vector<std::string>{"\xDA", "\xC4", "\xC4", "\xC4", "\xBF", "\n"}));
    EXPECT_EQ(pc.code_page, 437);
}

TEST_F(text_reader, which_text_a_document_is_is_decided_once_from_its_block)
{
    fake::add_file("pc", "title\r\n\xC9\xCD\xCD\xCD\xBB\r\n\xC8\xCD\xCD\xCD\xBC\r\n");
    fake::add_file("utf8", "titre\n\xC3\xA9t\xC3\xA9\n");
    fake::add_file("ascii", "plain\n");
    text_stream& pc = *text_open("pc");
    text_stream& utf8 = *text_open("utf8");
    text_stream& ascii = *text_open("ascii");
    // One read brings a block in for text_decide to look at. The byte it delivers is plain ASCII
    // in all three documents, so the answers below rest on bytes not yet delivered.
    for (text_stream* stream : {&pc, &utf8, &ascii})
        stream->read();
    EXPECT_EQ(text_decide(pc), 437);
    EXPECT_EQ(text_decide(utf8), 65001);
    EXPECT_EQ(text_decide(ascii), 65001);
    EXPECT_EQ(pc.code_page, 437);
    EXPECT_EQ(utf8.code_page, 65001);
    EXPECT_EQ(ascii.code_page, 0) << "plain ASCII decides nothing yet";
    // Rewound, the decision stands.
    ASSERT_TRUE(pc.rewind());
    EXPECT_EQ(text_decide(pc), 437);
}

} // namespace

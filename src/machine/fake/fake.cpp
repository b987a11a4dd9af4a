/*
 * Implements the bios_ and dos_ functions over one in-memory machine, so that the pager runs
 * without a real screen, keyboard or disk. The functions of namespace fake fill that machine and
 * read it back; the global ones are what the pager calls, and they consume keys and input and
 * append to the output and the call logs. A test starts with reset, sets up files, keys and
 * failures, then calls run, which enters pager_main and turns the exception that ends it into a
 * return value. Nothing but reset clears the state, so output, logs and open handles carry over
 * from one run to the next.
 */
#include "machine/fake/fake.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "machine/bios.h"
#include "machine/dos.h"
#include "machine/program.h"
#include "machine/program_search.h"

namespace fake {
namespace {

// Holds the name, not the bytes: each read looks the document up again, so replacing or removing
// it shows through handles already open. The position is not used for a pipe, which keeps its own
// in machine::pipes.
struct open_document {
    std::string name;
    std::size_t position = 0;
};

// A failure planted by a test.
struct failure {
    std::uint8_t error_class = 0;
    std::string text;
    std::size_t after = 0; // reads: bytes read before it
};

// A key, or an event that the key read reports as bios_redraw.
struct scripted_key {
    std::uint16_t code;
    // Also what tells a resize from a resume: both carry bios_redraw, but a resume leaves this at
    // 0 and the window as it is.
    int columns = 0; // a resize to this size when not 0
    int rows = 0;
};

// The initial values here are the fresh machine that reset gives, so a new field needs a default
// that suits a test which never sets it.
struct machine {
    std::map<std::string, std::string> files;
    // One position for each name, shared by all handles on it; that is why a second open goes on
    // where the first stopped reading.
    std::map<std::string, std::size_t> pipes; // documents that cannot seek: how far they were read
    std::map<std::string, failure> open_failures;
    std::map<std::string, failure> read_failures;
    std::map<int, failure> write_failures;
    // Empty means that switches succeed, so a planted cause needs some text.
    std::string document_failure; // the cause every switch of the console's text fails with
    std::map<std::string, std::size_t> opens;
    std::uint8_t error_class = 0; // of the last call that failed
    std::string error_text;
    std::map<std::string, bool> directories;
    std::string stdin_bytes;
    std::size_t stdin_position = 0;
    bool stdin_device = false;
    bool stdout_device = true;
    bool stderr_device = true;
    std::size_t read_limit = 0;
    std::deque<scripted_key> keys;
    int columns = 80;
    int rows = 25;
    bool keyboard = true;
    std::uint16_t equipment = 0x20;
    std::vector<std::string> environment; // as the user set it
    std::vector<std::string> environment_block_text;
    // Points into the strings of environment_block_text, so both are rebuilt together.
    std::vector<const char*> environment_block;
    std::map<std::string, bool> programs;
    // 640 KiB in paragraphs of 16 bytes: 40960.
    std::uint32_t free_paragraphs = 640 * 1024 / 16;
    char switch_char = '/';
    std::function<int(const exec_call&)> exec_handler;
    std::string out;
    std::string err;
    std::vector<bios_call> calls;
    std::vector<exec_call> execs;
    bool utf8_console = false;
    std::uint16_t code_page = code_page_pc;
    std::vector<console_call> console_calls;
    std::size_t width_requests = 0;
    std::map<int, open_document> handles;
    // Starts above the standard handles and only counts up, so a handle that was closed is not
    // given out again before the next reset.
    int next_handle = 5;
    std::size_t reads = 0;
};

machine& the()
{
    // Built on first use, so there is no order of initialisation to mind.
    static machine m;
    return m;
}

void record(const char* name, std::vector<int> args)
{
    // The size of the output at this moment places the call among the written bytes: 120 means
    // that it came after the first 120.
    the().calls.push_back({name, std::move(args), the().out.size()});
}

// Keeps the cause for dos_error_class and dos_error_text and hands back the caller's failure
// value, whose type sets the return type: -1L for dos_read, false for a switch. Calls that succeed
// leave the last cause in place.
template <class Result>
Result fail(std::uint8_t error_class, const std::string& text, Result result = -1)
{
    the().error_class = error_class;
    the().error_text = text;
    return result;
}

bool is_program(const std::string& path)
{
    return the().programs.count(path) != 0;
}

// The environment as the user set it, as a block ended by a null pointer.
std::vector<const char*> user_entries()
{
    // The entries point into the() .environment, so the list is good only until a variable is set
    // or unset.
    std::vector<const char*> entries;
    for (const std::string& entry : the().environment)
        entries.push_back(entry.c_str());
    entries.push_back(nullptr);
    return entries;
}

} // namespace

void reset()
{
    // Assigns to the same object, so references from out(), err() and the call logs stay valid but
    // now show the emptied contents.
    the() = machine{};
}

void add_file(const std::string& name, std::string bytes)
{
    the().files[name] = std::move(bytes);
}

void add_pipe(const std::string& name, std::string bytes)
{
    the().files[name] = std::move(bytes);
    // Adding the name again also rewinds it to the first byte.
    the().pipes[name] = 0;
}

void remove_file(const std::string& name)
{
    // Handles on the document stay open; their next read fails with "Input/output error".
    the().files.erase(name);
    the().pipes.erase(name);
}

bool has_file(const std::string& name)
{
    return the().files.count(name) != 0;
}

std::string file(const std::string& name)
{
    auto found = the().files.find(name);
    // A missing file and an empty one both give an empty string; has_file tells them apart.
    return found == the().files.end() ? std::string() : found->second;
}

void add_directory(const std::string& name)
{
    the().directories[name] = true;
}

void set_stdin(std::string bytes, bool is_device)
{
    the().stdin_bytes = std::move(bytes);
    the().stdin_position = 0;
    the().stdin_device = is_device;
}

void set_read_limit(std::size_t bytes)
{
    the().read_limit = bytes;
}

void fail_open(const std::string& name, std::uint8_t error_class, const std::string& text)
{
    the().open_failures[name] = failure{error_class, text, 0};
}

void fail_read(const std::string& name, std::size_t after, const std::string& text)
{
    the().read_failures[name] = failure{0, text, after};
}

void fail_writes(int handle, const std::string& text)
{
    the().write_failures[handle] = failure{0, text, 0};
}

void fail_document_switch(const std::string& text)
{
    the().document_failure = text;
}

void set_keyboard_missing(std::uint8_t error_class, const std::string& text)
{
    the().keyboard = false;
    // Set directly, as no call is failing here. A call that fails later replaces this cause.
    the().error_class = error_class;
    the().error_text = text;
}

void type(const std::string& keys)
{
    // Unsigned, so that a byte from 0x80 up keeps its value: 0xE9 becomes key 0x00E9, with no sign
    // extension into the high byte.
    for (unsigned char c : keys)
        the().keys.push_back({c});
}

void type_key(std::uint16_t code)
{
    the().keys.push_back({code});
}

void set_window(int columns, int rows)
{
    the().columns = columns;
    the().rows = rows;
}

void resize(int columns, int rows)
{
    // Only queued: the old size holds until bios_read_key takes this entry.
    the().keys.push_back({bios_redraw, columns, rows});
}

void resume()
{
    the().keys.push_back({bios_redraw});
}

std::size_t keys_left()
{
    return the().keys.size();
}

void set_equipment_word(std::uint16_t word)
{
    the().equipment = word;
}

void set_device(int handle, bool is_device)
{
    if (handle == dos_stdin)
        the().stdin_device = is_device;
    else if (handle == dos_stdout)
        the().stdout_device = is_device;
    else if (handle == dos_stderr)
        the().stderr_device = is_device;
}

void set_keyboard(bool present)
{
    the().keyboard = present;
}

void set_env(const std::string& name, const std::string& value)
{
    // Dropping the old entry first keeps each name in the environment at most once; the new value
    // goes to the end.
    unset_env(name);
    the().environment.push_back(name + "=" + value);
}

void unset_env(const std::string& name)
{
    auto& env = the().environment;
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& entry) {
                                 // The "=" is part of the comparison, so unsetting PATH compares
                                 // five characters and leaves an entry such as PATHEXT=x alone.
                                 return entry.compare(0, name.size() + 1, name + "=") == 0;
                             }),
              env.end());
}

void add_program(const std::string& path)
{
    the().programs[path] = true;
}

void set_free_memory(std::uint32_t paragraphs)
{
    the().free_paragraphs = paragraphs;
}

void set_switch_char(char c)
{
    the().switch_char = c;
}

void set_utf8_console(bool utf8)
{
    the().utf8_console = utf8;
}

void on_exec(std::function<int(const exec_call&)> handler)
{
    the().exec_handler = std::move(handler);
}

const std::string& out()
{
    return the().out;
}

const std::string& err()
{
    return the().err;
}

const std::vector<bios_call>& bios_calls()
{
    return the().calls;
}

const std::vector<exec_call>& execs()
{
    return the().execs;
}

const std::vector<console_call>& console_calls()
{
    return the().console_calls;
}

std::size_t width_requests()
{
    return the().width_requests;
}

std::size_t open_documents()
{
    return the().handles.size();
}

std::size_t opens(const std::string& name)
{
    // Looks up with find, since indexing the map would add an entry for a name that was only asked
    // about.
    auto found = the().opens.find(name);
    return found == the().opens.end() ? 0 : found->second;
}

std::size_t reads()
{
    return the().reads;
}

int run(const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    words.push_back("vellix");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken once words is complete; adding a word after this could move the
    // strings and leave argv dangling.
    for (std::string& word : words)
        argv.push_back(word.data());
    // As in C, argv[argc] is a null pointer, not counted in argc.
    argv.push_back(nullptr);
    try {
        pager_main(static_cast<int>(words.size()), argv.data());
    } catch (const program_exit& exit) {
        return exit.status;
    } catch (const keys_exhausted&) {
        // Cannot be mistaken for an exit status, which dos_terminate limits to 0 to 255.
        return -1;
    }
}

} // namespace fake

using fake::the;

void bios_scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right)
{
    fake::record("scroll_up", {lines, attribute, top, left, bottom, right});
}

void bios_set_cursor(std::uint8_t page, std::uint16_t row, std::uint16_t column)
{
    fake::record("set_cursor", {page, row, column});
}

void bios_set_mode(std::uint8_t mode)
{
    fake::record("set_mode", {mode});
}

std::uint16_t bios_read_key()
{
    // A real key read would wait here; the exception ends the run instead, so a script that is too
    // short cannot hang the test.
    if (the().keys.empty())
        throw fake::keys_exhausted{};
    fake::scripted_key key = the().keys.front();
    the().keys.pop_front();
    // The new size is in force before the pager sees bios_redraw, so the size it asks for next is
    // the right one.
    if (key.columns != 0)
        fake::set_window(key.columns, key.rows);
    return key.code;
}

// Searches the whole queue, not just its front, and takes out the first key whose character is in
// the set. With j, k, q queued and "q" asked for, it returns q and leaves j, k to be read in
// order. Returns 0 when there is no such key.
std::uint8_t bios_key_waiting(std::string_view characters)
{
    auto& keys = the().keys;
    for (auto at = keys.begin(); at != keys.end(); ++at) {
        const auto character = static_cast<std::uint8_t>(at->code & 0xFF);
        // Resizes and resumes stay queued, as their code is no character. A key with a low byte of
        // 0 is passed over too, since 0 is the answer for no match.
        if (at->columns == 0 && at->code != bios_redraw && character != 0 &&
            characters.find(static_cast<char>(character)) != characters.npos) {
            // Erasing invalidates the iterator, so the loop must end here.
            keys.erase(at);
            return character;
        }
    }
    return 0;
}

std::uint16_t bios_screen_columns()
{
    return static_cast<std::uint16_t>(the().columns);
}

std::uint16_t bios_screen_last_row()
{
    // 25 rows give 24. The clamp keeps a window of 0 rows at row 0 instead of wrapping round to
    // 65535.
    return static_cast<std::uint16_t>(std::clamp(the().rows - 1, 0, 0xFFFF));
}

std::uint16_t bios_equipment_word()
{
    return the().equipment;
}

bool bios_keyboard_present()
{
    return the().keyboard;
}

bool dos_is_device(int handle)
{
    switch (handle) {
    case dos_stdin:
        return the().stdin_device;
    case dos_stdout:
        return the().stdout_device;
    case dos_stderr:
        return the().stderr_device;
    default:
        return false;
    }
}

bool dos_can_seek(int handle)
{
    auto found = the().handles.find(handle);
    // Only handles from dos_open are in the map, so standard input counts as not seekable whatever
    // it is set to.
    return found != the().handles.end() && the().pipes.count(found->second.name) == 0;
}

int dos_open(const char* name)
{
    // Checked before the files, so a failure can be planted for a name that was never added.
    auto planted = the().open_failures.find(name);
    if (planted != the().open_failures.end())
        return fake::fail(planted->second.error_class, planted->second.text, -1);
    // Refused as the POSIX machine refuses it: a folder has no text.
    if (the().directories.count(name) != 0)
        return fake::fail(0, "Is a directory", -1);
    if (the().files.count(name) == 0)
        return fake::fail(0, "No such file or directory", -1);
    // Counts successful opens only; the refusals above have already returned.
    ++the().opens[name];
    int handle = the().next_handle++;
    the().handles[handle] = fake::open_document{name, 0};
    return handle;
}

long dos_read(int handle, void* buffer, std::size_t size)
{
    // Counts failed reads and those at the end of the data as well.
    ++the().reads;
    const std::string* bytes = nullptr;
    std::size_t* position = nullptr;
    if (handle == dos_stdin) {
        bytes = &the().stdin_bytes;
        position = &the().stdin_position;
    } else {
        auto found = the().handles.find(handle);
        if (found == the().handles.end())
            return fake::fail(0, "Bad file descriptor", -1L);
        const std::string& name = found->second.name;
        auto file = the().files.find(name);
        if (file == the().files.end())
            return fake::fail(0, "Input/output error", -1L); // removed while open
        bytes = &file->second;
        auto pipe = the().pipes.find(name);
        // A pipe advances the position shared by its name, any other document the one of this
        // handle.
        position = pipe != the().pipes.end() ? &pipe->second : &found->second.position;
        auto planted = the().read_failures.find(name);
        if (planted != the().read_failures.end()) {
            // With `after` 10 and reads of 4 bytes, the reads return 4, 4 and 2, then fail. A
            // document shorter than `after` reaches its end normally, and `after` 0 fails the
            // first read.
            if (*position >= planted->second.after)
                return fake::fail(0, planted->second.text, -1L);
            size = std::min(size, planted->second.after - *position);
        }
    }
    // Can be greater as well as equal, because dos_seek accepts offsets past the end; the
    // subtraction below relies on this check.
    if (*position >= bytes->size())
        return 0;
    std::size_t count = std::min(size, bytes->size() - *position);
    if (the().read_limit != 0)
        count = std::min(count, the().read_limit);
    std::memcpy(buffer, bytes->data() + *position, count);
    *position += count;
    return static_cast<long>(count);
}

std::int64_t dos_seek(int handle, std::int64_t offset)
{
    auto found = the().handles.find(handle);
    if (found == the().handles.end() || offset < 0)
        return fake::fail(0, "Invalid argument", std::int64_t{-1});
    if (the().pipes.count(found->second.name) != 0)
        return fake::fail(0, "Illegal seek", std::int64_t{-1});
    found->second.position = static_cast<std::size_t>(offset);
    return offset;
}

// A file system that keeps a hole wherever a whole block of 4 KiB holds
// nothing but NUL bytes.
std::int64_t dos_next_data(int handle, std::int64_t offset)
{
    auto found = the().handles.find(handle);
    if (found == the().handles.end() || offset < 0 || the().pipes.count(found->second.name) != 0)
        return offset;
    auto file = the().files.find(found->second.name);
    if (file == the().files.end())
        return offset;
    const std::string& bytes = file->second;
    constexpr std::size_t hole_block = 4096;
    auto at = static_cast<std::size_t>(offset);
    while (at < bytes.size()) {
        // Rounds down to the block's start, so the whole block decides even when the offset lies
        // inside it: from 5000, bytes 4096 to 8191 are examined, and a byte set at 4100 makes 5000
        // itself the answer.
        std::size_t from = at / hole_block * hole_block;
        std::size_t to = std::min(from + hole_block, bytes.size());
        if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                        bytes.begin() + static_cast<std::ptrdiff_t>(to),
                        [](char c) { return c != '\0'; }))
            return static_cast<std::int64_t>(at);
        at = to;
    }
    // No data was found: this is the end of the file, or the offset itself when that is already
    // past the end. For 10000 NUL bytes from offset 0, the steps are 4096, 8192 and 10000.
    return static_cast<std::int64_t>(std::max(at, static_cast<std::size_t>(offset)));
}

void dos_close(int handle)
{
    the().handles.erase(handle);
}

long dos_write(int handle, const void* data, std::size_t size)
{
    auto planted = the().write_failures.find(handle);
    // Nothing is appended when the write fails, so out() and err() hold only what was accepted.
    if (planted != the().write_failures.end())
        return fake::fail(0, planted->second.text, -1L);
    const char* bytes = static_cast<const char*>(data);
    if (handle == dos_stdout)
        the().out.append(bytes, size);
    else if (handle == dos_stderr)
        the().err.append(bytes, size);
    return static_cast<long>(size);
}

std::uint8_t dos_error_class()
{
    return the().error_class;
}

const char* dos_error_text()
{
    return the().error_text.c_str();
}

void dos_terminate(int code)
{
    // Unwinds to fake::run, so the destructors of the pager's local objects run on the way, unlike
    // at a real program end.
    throw fake::program_exit{code & 0xFF};
}

const char* const* dos_environment()
{
    auto& m = the();
    // Rebuilt on every call to follow set_env and unset_env, which makes the block returned before
    // invalid. The temporary list from user_entries lives until this statement ends.
    m.environment_block_text = pc_environment(fake::user_entries().data(), fake::is_program);
    m.environment_block.clear();
    for (const std::string& entry : m.environment_block_text)
        m.environment_block.push_back(entry.c_str());
    m.environment_block.push_back(nullptr);
    return m.environment_block.data();
}

bool dos_program_on_path(const char* name)
{
    const char* path = nullptr;
    for (const std::string& entry : the().environment)
        if (entry.rfind("PATH=", 0) == 0)
            path = entry.c_str() + 5;
    // The default is for an unset PATH only; one set to nothing is passed on as an empty string.
    return found_on_path(path ? path : "/bin:/usr/bin", name, fake::is_program);
}

char dos_switch_char()
{
    return the().switch_char;
}

bool dos_allocate(std::uint16_t paragraphs, std::uint16_t* largest_free)
{
    // Capped because sizes are 16 bits wide. With the default 40960 paragraphs, a request for
    // 50000 fails and reports 40960. Success takes nothing away, so later requests find the same
    // amount free.
    std::uint32_t free = std::min<std::uint32_t>(the().free_paragraphs, 0xFFFF);
    if (free >= paragraphs)
        return true;
    *largest_free = static_cast<std::uint16_t>(free);
    return false;
}

int dos_exec(const char* program, const std::uint8_t* command_tail)
{
    std::size_t count = command_tail[0];
    // The count byte, the characters and the CR: a tail of 3 characters is copied as 5 bytes. The
    // length is explicit, so a NUL within the tail does not cut it short.
    fake::exec_call call{program,
                         std::string(reinterpret_cast<const char*>(command_tail), count + 2)};
    // Logged before the handler runs, so the handler finds its own call in execs(), and the entry
    // remains if it throws.
    the().execs.push_back(call);
    if (the().exec_handler)
        return the().exec_handler(call);
    return 0;
}

dos_code_pages dos_get_code_page()
{
    return {the().code_page, the().utf8_console ? code_page_utf8 : code_page_pc};
}

bool dos_set_code_page(std::uint16_t code_page)
{
    // Logged before the check, so that refused code pages show in the log too.
    the().console_calls.push_back({"code_page", code_page, the().out.size()});
    if (code_page != code_page_pc && !(code_page == code_page_utf8 && the().utf8_console))
        return false;
    the().code_page = code_page;
    return true;
}

bool dos_console_document(bool document)
{
    // Returns before logging, so a failed switch leaves no entry, unlike a refused code page.
    if (!the().document_failure.empty())
        return fake::fail(0, the().document_failure, false);
    the().console_calls.push_back({"document", document ? 1 : 0, the().out.size()});
    return true;
}

namespace {

// The scripted console's widths: a few ranges of each kind, enough for the
// tests' texts, and the same on every machine whatever its locales.
int fake_width(std::uint32_t c)
{
    struct range {
        std::uint32_t first, last;
        int width;
    };
    // The ranges include both ends and do not overlap, so their order does not affect the result.
    // A character in none of them takes one cell: 0x4E00 gives 2, 0x0301 gives 0 and 0x41 gives 1.
    static const range ranges[] = {
        {0x0000, 0x001F, -1},  {0x007F, 0x009F, -1},  {0x0300, 0x036F, 0},   {0x0378, 0x0379, -1},
        {0x0483, 0x0489, 0},   {0x0591, 0x05BD, 0},   {0x1100, 0x115F, 2},   {0x1AB0, 0x1AFF, 0},
        {0x1DC0, 0x1DFF, 0},   {0x200B, 0x200F, 0},   {0x20D0, 0x20FF, 0},   {0x2E80, 0x303E, 2},
        {0x3041, 0x33FF, 2},   {0x3400, 0x4DBF, 2},   {0x4E00, 0x9FFF, 2},   {0xA000, 0xA4CF, 2},
        {0xAC00, 0xD7A3, 2},   {0xF900, 0xFAFF, 2},   {0xFE00, 0xFE0F, 0},   {0xFE20, 0xFE2F, 0},
        {0xFE30, 0xFE4F, 2},   {0xFF01, 0xFF60, 2},   {0xFFE0, 0xFFE6, 2},   {0xFFFE, 0xFFFF, -1},
        {0x1F300, 0x1F64F, 2}, {0x1F900, 0x1F9FF, 2}, {0x20000, 0x2FFFD, 2}, {0x30000, 0x3FFFD, 2},
    };
    for (const range& r : ranges)
        if (c >= r.first && c <= r.last)
            return r.width;
    return 1;
}

} // namespace

void dos_character_widths(std::uint32_t first, std::size_t count, std::int8_t* widths)
{
    // Counts calls, not characters, so a test can tell whether widths are asked for in blocks or
    // over again.
    ++the().width_requests;
    for (std::size_t k = 0; k < count; ++k)
        widths[k] = static_cast<std::int8_t>(fake_width(first + static_cast<std::uint32_t>(k)));
}

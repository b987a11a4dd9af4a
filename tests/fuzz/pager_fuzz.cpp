// The whole pager on the scripted machine, with fuzzed documents, keys and
// machine: it must never crash, trip a sanitizer, or end in a way the
// program has no way to end.
//
// An input is a header of six bytes, then the keys, then the documents:
//   byte 0  bit 0 no names (standard input is paged), bit 1 a second document,
//           bit 2 standard output a device, bit 3 standard input a device,
//           bit 4 the monochrome adapter, bit 5 a missing name at the end of
//           the list, bit 6 a directory there, bit 7 names with odd bytes
//   byte 1  bits 0-1 what a started command does to the documents (nothing,
//           removes them, cuts them to half, adds to them), bits 2-3 the read
//           limit (none, 1, 7, 4096), bit 4 the start fails with error 2,
//           bit 5 too little memory, bit 6 31 names, bit 7 no keyboard
//   byte 2  bits 0-1 EDITOR (unset, "vi", empty, very long), bits 2-3 COMSPEC
//           (unset, "/bin/sh", empty, very long), bit 4 the switch character '-',
//           bit 5 names of 5,000 characters, bit 6 SHELL naming a program,
//           bit 7 a program named editor on the search path
//   byte 3  the number of key bytes that follow, each a key with that code
//   byte 4  where the document bytes split between the first and the second
//           document, in 256ths
//   byte 5  bits 0-1 the window (80x25, 40x10, 20x3, or 60x20 resized among
//           the keys: to 19x2, which is too small, 100x40 and 30x5 in turn,
//           with a continue after a stop now and then), bit 2 a console that
//           takes UTF-8 (a UTF-8 locale)
// A short input reads as zeros past its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/fake/fake.h"

namespace {

struct input {
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t byte(std::size_t at) const { return at < size ? data[at] : 0; }
    std::string_view bytes(std::size_t from, std::size_t count) const
    {
        if (from >= size)
            return {};
        if (count > size - from)
            count = size - from;
        return {reinterpret_cast<const char*>(data + from), count};
    }
};

constexpr std::size_t header_size = 6;

bool bit(std::uint8_t byte, int n)
{
    return (byte >> n & 1) != 0;
}

std::string setting(int choice, const char* ordinary)
{
    switch (choice) {
    case 1:
        return ordinary;
    case 2:
        return "";
    default:
        return std::string(300, 'x');
    }
}

[[noreturn]] void broken(const char* what, int status)
{
    std::fprintf(stderr, "pager_fuzz: %s (exit status %d)\nstandard error: ", what, status);
    std::fwrite(fake::err().data(), 1, fake::err().size(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// What a started command does to the documents it could have changed.
void on_command(int action, const std::vector<std::string>& names, int result)
{
    fake::on_exec([action, names, result](const fake::exec_call&) {
        for (const std::string& name : names) {
            if (!fake::has_file(name))
                continue;
            std::string bytes = fake::file(name);
            if (action == 1)
                fake::remove_file(name);
            else if (action == 2)
                fake::add_file(name, bytes.substr(0, bytes.size() / 2));
            else if (action == 3)
                fake::add_file(name, bytes + "added\r\nby the command\n");
        }
        return result;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const input in{data, size};
    const std::uint8_t flags = in.byte(0);
    const std::uint8_t machine = in.byte(1);
    const std::uint8_t environment = in.byte(2);
    const std::size_t key_count = in.byte(3);
    const std::string_view keys = in.bytes(header_size, key_count);
    const std::string_view text = in.bytes(header_size + keys.size(), size);
    const std::size_t split = text.size() * in.byte(4) / 256;

    fake::reset();
    fake::set_device(1, bit(flags, 2));
    fake::set_equipment_word(bit(flags, 4) ? 0x30 : 0x20);
    static const std::size_t limits[] = {0, 1, 7, 4096};
    fake::set_read_limit(limits[machine >> 2 & 3]);
    if (bit(machine, 5))
        fake::set_free_memory(100);
    if (bit(machine, 7))
        fake::set_keyboard(false);
    if (int choice = environment & 3)
        fake::set_env("EDITOR", setting(choice, "vi"));
    if (int choice = environment >> 2 & 3)
        fake::set_env("COMSPEC", setting(choice, "/bin/sh"));
    if (bit(environment, 4))
        fake::set_switch_char('-');
    if (bit(environment, 6)) {
        fake::add_program("/bin/bash");
        fake::set_env("SHELL", "/bin/bash");
    }
    if (bit(environment, 7))
        fake::add_program("/usr/bin/editor");

    const bool odd_names = bit(flags, 7);
    std::string first = odd_names ? "-a b'c\"" : "a";
    std::string second = odd_names ? "+\x1b[2J\xe9\n" : "b";
    if (bit(environment, 5)) {
        first += std::string(5000, 'n');
        second += std::string(5000, 'm');
    }
    const bool two = bit(flags, 1);
    std::vector<std::string> documents = {first};
    fake::add_file(first, std::string(two ? text.substr(0, split) : text));
    if (two) {
        fake::add_file(second, std::string(text.substr(split)));
        documents.push_back(second);
    }
    fake::add_directory("d");

    std::vector<std::string> args;
    if (bit(flags, 0)) {
        // Standard input holds the text; the files are there for the
        // new-file key to open by name.
        fake::set_stdin(std::string(text), bit(flags, 3));
    } else {
        args = documents;
    }
    if (bit(flags, 5))
        args.push_back("missing");
    if (bit(flags, 6))
        args.push_back("d");
    if (bit(machine, 6))
        args.assign(31, first);
    on_command(machine & 3, documents, bit(machine, 4) ? 2 : 0);
    fake::set_utf8_console(bit(in.byte(5), 2));
    const int window = in.byte(5) & 3;
    static const int sizes[][2] = {{80, 25}, {40, 10}, {20, 3}, {60, 20}};
    fake::set_window(sizes[window][0], sizes[window][1]);
    if (window == 3) {
        static const int resized[][2] = {{19, 2}, {100, 40}, {30, 5}};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            fake::type(std::string(1, keys[i]));
            if (i % 8 == 7)
                fake::resize(resized[i / 8 % 3][0], resized[i / 8 % 3][1]);
            if (i % 13 == 12)
                fake::resume();
        }
    } else {
        fake::type(std::string(keys));
    }

    const int status = fake::run(args);

    if (status != 0 && status != 255 && status != 130 && status != -1)
        broken("an exit status the pager has no way to end with", status);
    const std::string& err = fake::err();
    if ((status == 0 || status == -1) && !err.empty())
        broken("standard error written on an ordinary end", status);
    if (status == 255 && (err.rfind("\r\nABORT:- ", 0) != 0 || err.size() < 11 ||
                          err.compare(err.size() - 2, 2, "\r\n") != 0))
        broken("a fatal end without the report", status);
    if (status == 130 && err != "\r\nTOO MANY ARGS")
        broken("too many names without the message", status);
    if (status != -1 && fake::open_documents() != 0)
        broken("documents left open at the end", status);
    return 0;
}

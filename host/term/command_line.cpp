#include "term/command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include "term/terminal_keys.hpp"

namespace vorne {
namespace {

// Long options have values above any character, so that an error about one
// can be told from an error about a short option.
enum OptionId : int {
    kImage = 256,
    kRoot,
    kPrinter,
    kDriveSize,
    kTimeLimit,
    kBatch,
    kScreen,
    kCursor,
    kPlain,
    kHelp,
    kVersion,
};

constexpr std::array<option, 12> kOptions = {{
    {"image", required_argument, nullptr, kImage},
    {"root", required_argument, nullptr, kRoot},
    {"printer", required_argument, nullptr, kPrinter},
    {"drive-size", required_argument, nullptr, kDriveSize},
    {"time-limit", required_argument, nullptr, kTimeLimit},
    {"batch", no_argument, nullptr, kBatch},
    {"screen", no_argument, nullptr, kScreen},
    {"cursor", no_argument, nullptr, kCursor},
    {"plain", no_argument, nullptr, kPlain},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};

std::string option_name(int id) {
    for (const option& o : kOptions)
        if (o.name != nullptr && o.val == id) return std::string("--") + o.name;
    return std::string("-") + char(id);
}

[[noreturn]] void fail(const std::string& what) {
    throw CommandLineError(what + " (see vorne --help)");
}

// A whole number of megabytes that DOS can count: 1 to 2047.
uint64_t parse_megabytes(const std::string& text) {
    size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (text.empty() || used != text.size() || !std::isdigit(static_cast<unsigned char>(text[0])) || value < 1 ||
        value > 2047)
        fail("option '--drive-size' takes megabytes from 1 to 2047, not '" + text + "'");
    return value;
}

// Seconds in plain decimal: digits with a fraction or not ("2", "0.5",
// ".25"), above 0 and at most a year. Exponents, hexadecimal, signs and
// spaces are refused, and so is a limit too short to be a nanosecond.
double parse_seconds(const std::string& text) {
    const size_t dot = text.find('.');
    const bool digits_only = std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    });
    const bool one_dot = dot == std::string::npos || text.find('.', dot + 1) == std::string::npos;
    const bool has_digit = std::any_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    double value = 0;
    if (digits_only && one_dot && has_digit) value = std::strtod(text.c_str(), nullptr);
    constexpr double kYear = 365.0 * 24 * 3600;
    if (!(value >= 1e-9) || value > kYear)
        fail("option '--time-limit' takes a number of seconds above 0, not '" + text + "'");
    return value;
}

}  // namespace

CommandLine parse_command_line(int argc, char* argv[]) {
    CommandLine line;
    opterr = 0;  // the messages are ours
    optind = 0;  // start afresh, whatever parsed before
    for (;;) {
        const int id = getopt_long(argc, argv, "+:h", kOptions.data(), nullptr);
        if (id == -1) break;
        switch (id) {
            case kImage: line.image = optarg; break;
            case kRoot: line.root = optarg; break;
            case kPrinter: line.printer = optarg; break;
            case kDriveSize: line.drive_megabytes = parse_megabytes(optarg); break;
            case kTimeLimit: line.time_limit = parse_seconds(optarg); break;
            case kBatch: line.batch = true; break;
            case kScreen: line.screen = true; break;
            case kCursor: line.cursor = true; break;
            case kPlain: line.plain = true; break;
            case 'h':
            case kHelp: line.help = true; break;
            case kVersion: line.version = true; break;
            case ':': fail("option '" + option_name(optopt) + "' needs an argument");
            default:
                if (optopt >= kImage) fail("option '" + option_name(optopt) + "' takes no argument");
                if (optopt != 0) fail("unknown option '-" + std::string(1, char(optopt)) + "'");
                fail("unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (optind < argc) fail("unexpected argument '" + std::string(argv[optind]) + "'");
    return line;
}

std::string help_text() {
    const std::string host_key = kHostKeyName;
    const std::string prefix_key = kPrefixKeyName;
    const std::string break_key = kBreakKeyName;
    return "Usage: vorne [OPTION]...\n"
           "Runs Vorne (program.bin) or another DOS program on vorne's PC: an 8086 with\n"
           "DOS and the BIOS, whose 80 by 25 text screen is shown in this terminal.\n"
           "\n"
           "  --image FILE       run FILE, an MZ executable or a .COM program, instead\n"
           "                     of program.bin\n"
           "  --root DIR         the folder that is drive C: (default: the current one)\n"
           "  --printer FILE     printer output goes to FILE (default: PRINTER.OUT in\n"
           "                     the drive C: folder)\n"
           "  --printer '|CMD'   printer output goes to the input of the shell command CMD\n"
           "  --printer FILE.pdf printer output laid out as pages (letter, 66 lines of 80\n"
           "                     columns, 132 when condensed) of a PDF written at the end\n"
           "  --drive-size MB    drive C: holds MB megabytes, 1 to 2047 (default 1024);\n"
           "                     a program that writes more finds the disk full\n"
           "  --time-limit SECONDS\n"
           "                     end the run after SECONDS seconds (fractions allowed)\n"
           "                     however busy the program is, even while it waits for\n"
           "                     a key, with a message and exit status 124\n"
           "  --batch            run without the terminal, even when input is one\n"
           "  --screen           when the program ends, print its screen as 25 lines\n"
           "  --cursor           with --screen, then a line 'cursor ROW COL': where the\n"
           "                     cursor stands, counted from 0 at the top left\n"
           "  --plain            run the processor on its plain path only, without the\n"
           "                     shortcuts it takes on the system's threaded code (which\n"
           "                     checks the shortcuts: the results are the same, slower)\n"
           "  -h, --help         show this text and exit\n"
           "  --version          show vorne's version and exit\n"
           "\n"
           "On the terminal, keys reach the program as the PC's BIOS delivers them.\n"
           "Press " + host_key + " to leave vorne at once, whatever the program is doing;\n"
           "what it had not written (changed blocks in their buffers) is lost.\n"
           "Keys a terminal cannot send: press " + prefix_key + " and then a digit for F1 to F10\n"
           "(0 for F10), or " + prefix_key + " and then another key for Alt with that key (Alt-A\n"
           "is " + prefix_key + " A). Alt also works as Esc followed at once by the key, which\n"
           "most terminals send for Alt (xterm: metaSendsEscape).\n"
           "Press " + break_key + " for the PC's Control+Break: Vorne stops what it runs and\n"
           "goes back to its prompt, keeping every change; a second break that the\n"
           "program does not answer leaves vorne as " + host_key + " does.\n"
           "\n"
           "Batch mode (input not a terminal, or --batch): each input byte is a key; a\n"
           "line end is Enter, the byte 00h and a scan code is an extended key (00h 3Bh\n"
           "is F1), UTF-8 characters are typed as the PC's characters. What the program\n"
           "writes to the screen goes to standard output as UTF-8. The run ends when the\n"
           "program waits for a key after the input has run out (exit status 0). There\n"
           "is no time limit unless --time-limit sets one. SIGINT, and the bytes 00h 00h\n"
           "in the input, are a break.\n"
           "\n"
           "Exit status: the program's return code (130 when DOS ended it for a break);\n"
           "2 for a bad option, a missing folder or program, a printer file that cannot\n"
           "be made or a printer command that is not there, or a terminal smaller than\n"
           "80 by 25 or one that cannot place the cursor (TERM=dumb); 124 when the time limit ran out; 74 when standard output could not\n"
           "be written (a full disk, a closed output, a pipe with no reader), or when\n"
           "the printer failed in a run that would have ended with 0.\n";
}

}  // namespace vorne

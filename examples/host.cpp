// An example host: builds a record from its command line (and from pairs
// files), hands it to the process-wide store through SetQORVAInfoFunc found
// by its bare name at run time, reads it back with GetQORVAInfoFunc and prints
// the stored texts and the host meta text from GetQORVAProductInfoFunc.
//
// On Windows the arguments are read as UTF-16 (wmain) and handed to the
// library through its wide API, so that any Unicode argument survives; the
// narrow argv would carry them in the ANSI code page. Elsewhere arguments are
// taken as UTF-8 bytes. Pairs files are UTF-8 on every platform.
#include <qorva.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using Kestrane::Platform::QORVA::QORVAInfoManager;
using Kestrane::Platform::QORVA::QORVAInfoString;

namespace {

#if defined(_WIN32)
typedef wchar_t ArgChar;
#define HOST_ARG(text) L##text
#else
typedef char ArgChar;
#define HOST_ARG(text) text
#endif
typedef std::basic_string<ArgChar> ArgString;

const char kName[] = "qorva_example_host";

const char kUsage[] = "usage: qorva_example_host [OPTION...] [KEY=VALUE...]\n"
                      "Hands one record to the qorva store and prints what the store then holds.\n"
                      "\n"
                      "  --text1 TEXT, --text1=TEXT  the record's first text; likewise --text2, --text3\n"
                      "  --pairs FILE, --pairs=FILE  KEY=VALUE pairs from FILE, one a line ('-' reads\n"
                      "                              standard input); empty lines are skipped and a\n"
                      "                              line's final CR is dropped; a line may hold\n"
                      "                              at most 1 MiB (1048576 bytes) before its line end\n"
                      "  -h, --help                  print this and exit\n"
                      "\n"
                      "A pair is split at its first '=': the key may be empty, the value may hold '='.\n"
                      "Pairs are taken in the order given, files where they stand among the\n"
                      "arguments, and the first value of a key wins: later ones are dropped.\n"
                      "Nothing is escaped: a ',', '::' or '}' in a key or value stands unchanged in\n"
                      "the host meta text. Use --text1=VALUE for a value that begins with '--'.\n"
                      "\n"
                      "Exit status: 0 the stored record was printed; 1 a pairs file could not be\n"
                      "read, standard output could not be written, or the library failed; 2 a bad\n"
                      "command line or a malformed line in a pairs file. Unless it is 0, standard\n"
                      "output stays empty, or holds what was written before a write failed.\n";

// Finds an entry point of the loaded library by its bare name.
void* FindEntry(const char* name) {
#if defined(_WIN32)
    HMODULE module = GetModuleHandleA("qorva.dll");
    return module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

template <class Function> Function* Entry(Function*, const char* name) {
    return reinterpret_cast<Function*>(FindEntry(name));
}

const char* Show(const QORVAInfoString& s) {
    return s.c_str() != nullptr ? s.c_str() : "(null)";
}

// The system's text for an errno value, for messages; a failure that left
// errno at 0 still gets a reason rather than "Success".
const char* Reason(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

// Writes `size` bytes to standard output; false, with errno set where the C
// library sets it, if they were not all taken. fwrite is given the length,
// not a format: the texts may be 2 GiB or longer, past what printf can count.
bool Write(const char* data, std::size_t size) {
    errno = 0;
    return std::fwrite(data, 1, size, stdout) == size;
}

bool Write(const char* text) {
    return Write(text, std::strlen(text));
}

// The exit status once the output has been handed to stdio, `written` telling
// whether every write took all its bytes. Bytes still buffered can only fail
// at the flush, hence the flush here. After a failure standard output may hold
// some of the output.
int FinishOutput(bool written) {
    if (written) {
        errno = 0;
        written = std::fflush(stdout) == 0;
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", kName, Reason(errno));
        return 1;
    }
    return 0;
}

// The longest line of a pairs file: the bytes before its LF and the CR, if
// any, before that. A longer line is refused as soon as its first byte past
// this is read, so that an endless one (/dev/zero) is never held whole.
const std::size_t kMaxLineBytes = std::size_t(1) << 20;

#if defined(_WIN32)
void SetText(QORVAInfoString& text, const wchar_t* value) {
    text.SetStringW(value);
}
#else
void SetText(QORVAInfoString& text, const char* value) {
    text.SetString(value);
}
#endif

bool IsOption(const ArgChar* arg) {
    return arg[0] == '-' && arg[1] == '-';
}

// Adds KEY=VALUE, split at the first '='; false if there is none.
template <class Char> bool AddPair(QORVAInfoManager::QORVAInfo& record, const std::basic_string<Char>& pair) {
    const std::size_t equals = pair.find(Char('='));
    if (equals == std::basic_string<Char>::npos) {
        return false;
    }
    record.AddProductInfoMetaPair(pair.substr(0, equals).c_str(), pair.c_str() + equals + 1);
    return true;
}

// The length of the well-formed UTF-8 sequence that `text` (`size` bytes, at
// least 1) begins with; 0 if it begins with a stray continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF or a cut sequence.
std::size_t SequenceLength(const unsigned char* text, std::size_t size) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range, narrowed where the
    unsigned char high = 0xBF; // lead byte alone would let bad forms through
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (size < length || text[1] < low || text[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Bytes from a user (an argument, a file name, a line of a pairs file) for a
// message, to be shown between double quotes, safe to print and read back
// whatever the bytes are: C0 and C1 controls, DEL and ill-formed UTF-8 are
// shown as \xNN, one for each byte, so that nothing reaches the terminal as a
// control or an escape sequence; '\' and '"' get a backslash. Other
// characters stay as they are. Past `max_bytes` bytes the text is cut, only
// between characters, and "..." follows.
std::string Escaped(const std::string& bytes, std::size_t max_bytes) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string shown;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = SequenceLength(text + at, bytes.size() - at);
        const bool escaped =
            length == 0 || text[at] < 0x20 || text[at] == 0x7F || (text[at] == 0xC2 && text[at + 1] < 0xA0);
        length = length == 0 ? 1 : length;
        if (at + length > max_bytes) {
            shown += "...";
            break;
        }
        for (std::size_t i = at; i < at + length; ++i) {
            if (escaped) {
                static const char kHex[] = "0123456789abcdef";
                const char code[] = {'\\', 'x', kHex[text[i] >> 4], kHex[text[i] & 0xF]};
                shown.append(code, sizeof code);
            } else if (text[i] == '\\' || text[i] == '"') {
                shown.push_back('\\');
                shown.push_back(static_cast<char>(text[i]));
            } else {
                shown.push_back(static_cast<char>(text[i]));
            }
        }
        at += length;
    }
    return shown;
}

// An argument (as UTF-8 on Windows too) for a message, whole and escaped,
// with its quotes.
std::string Quoted(const ArgChar* arg) {
    return '"' + Escaped(QORVAInfoString(arg).c_str(), std::string::npos) + '"';
}

// Reports a malformed line of a pairs file, shown by its first 40 bytes;
// returns its exit status, 2.
int Malformed(const std::string& file, long number, const std::string& expected, const std::string& line) {
    std::fprintf(stderr, "%s: %s:%ld: %s, got \"%s\"\n", kName, file.c_str(), number, expected.c_str(),
                 Escaped(line, 40).c_str());
    return 2;
}

// Adds the pairs of a file ("-": standard input). Returns an exit status:
// 0, 1 (cannot be read) or 2 (a malformed or too long line, named by its
// number). The pairs before a failure stay in `record`.
int ReadPairs(QORVAInfoManager::QORVAInfo& record, const ArgChar* name) {
    const bool is_stdin = std::char_traits<ArgChar>::compare(name, HOST_ARG("-"), 2) == 0;
    const std::string shown = is_stdin ? "standard input" : Quoted(name);
#if defined(_WIN32)
    FILE* file = is_stdin ? stdin : _wfopen(name, L"rb");
    if (is_stdin) {
        _setmode(_fileno(stdin), _O_BINARY); // CRs are dropped below, on every platform
    }
#else
    FILE* file = is_stdin ? stdin : std::fopen(name, "rb");
#endif
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", kName, shown.c_str(), Reason(errno));
        return 1;
    }
    int status = 0;
    std::string line;
    for (long number = 1; status == 0; ++number) {
        line.clear();
        errno = 0;
        int c;
        bool too_long = false;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            // One byte past the bound may still be the line's final CR.
            too_long = line.size() > kMaxLineBytes || (line.size() == kMaxLineBytes && c != '\r');
            if (too_long) {
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        if (too_long) {
            status = Malformed(shown, number, "expected a line of at most " + std::to_string(kMaxLineBytes) + " bytes",
                               line);
            break;
        }
        if (c == EOF && std::ferror(file)) {
            // Opening a directory succeeds on some systems; reading it fails here.
            std::fprintf(stderr, "%s: cannot read %s: %s\n", kName, shown.c_str(), Reason(errno));
            status = 1;
            break;
        }
        if (c == EOF && line.empty()) {
            break;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find('\0') != std::string::npos) {
            // The library takes NUL-terminated texts, so it would drop what follows.
            status = Malformed(shown, number, "expected KEY=VALUE without NUL bytes", line);
        } else if (!line.empty() && !AddPair(record, line)) {
            status = Malformed(shown, number, "expected KEY=VALUE", line);
        }
    }
    if (!is_stdin) {
        std::fclose(file);
    }
    return status;
}

// Reports a bad command line, `shown` being what was wrong in it; returns
// its exit status, 2.
int UsageError(const char* what, const std::string& shown) {
    std::fprintf(stderr, "%s: %s %s (see --help)\n", kName, what, shown.c_str());
    return 2;
}

int Run(int argc, ArgChar** argv) {
    static const struct {
        const ArgChar* name;
        QORVAInfoString QORVAInfoManager::QORVAInfo::*text; // null: --pairs
    } kOptions[] = {{HOST_ARG("--text1"), &QORVAInfoManager::QORVAInfo::text1},
                    {HOST_ARG("--text2"), &QORVAInfoManager::QORVAInfo::text2},
                    {HOST_ARG("--text3"), &QORVAInfoManager::QORVAInfo::text3},
                    {HOST_ARG("--pairs"), nullptr}};

    QORVAInfoManager::QORVAInfo record;
    for (int i = 1; i < argc; ++i) {
        const ArgString arg = argv[i];
        if (arg == HOST_ARG("--help") || arg == HOST_ARG("-h")) {
            return FinishOutput(Write(kUsage));
        }
        if (!IsOption(arg.c_str())) {
            if (!AddPair(record, arg)) {
                return UsageError("expected KEY=VALUE or an option, got", Quoted(arg.c_str()));
            }
            continue;
        }
        const std::size_t equals = arg.find('=');
        const ArgString name = arg.substr(0, equals);
        const auto* option = std::begin(kOptions);
        while (option != std::end(kOptions) && name != option->name) {
            ++option;
        }
        if (option == std::end(kOptions)) {
            return UsageError("unknown option", Quoted(name.c_str()));
        }
        const std::string known_name = QORVAInfoString(option->name).c_str(); // plain ASCII
        const ArgChar* value = nullptr;
        if (equals != ArgString::npos) {
            value = argv[i] + equals + 1;
        } else if (i + 1 >= argc) {
            return UsageError("a value is missing after", known_name);
        } else if (IsOption(argv[i + 1])) {
            std::fprintf(stderr,
                         "%s: %s needs a value, got the option %s (write %s=VALUE for a value that begins with --)\n",
                         kName, known_name.c_str(), Quoted(argv[i + 1]).c_str(), known_name.c_str());
            return 2;
        } else {
            value = argv[++i];
        }
        if (option->text != nullptr) {
            SetText(record.*(option->text), value);
        } else if (const int status = ReadPairs(record, value)) {
            return status;
        }
    }

    auto* set_info = Entry(&SetQORVAInfoFunc, "SetQORVAInfoFunc");
    auto* get_info = Entry(&GetQORVAInfoFunc, "GetQORVAInfoFunc");
    auto* get_product_info = Entry(&GetQORVAProductInfoFunc, "GetQORVAProductInfoFunc");
    if (set_info == nullptr || get_info == nullptr || get_product_info == nullptr) {
        std::fprintf(stderr, "%s: the qorva entry points were not found\n", kName);
        return 1;
    }

    set_info(record);
    QORVAInfoManager::QORVAInfo stored;
    get_info(stored);
    QORVAInfoString meta;
    get_product_info(meta);

    const struct {
        const char* label;
        const char* text;
    } lines[] = {{"text1: ", Show(stored.text1)},
                 {"text2: ", Show(stored.text2)},
                 {"text3: ", Show(stored.text3)},
                 {"host meta text: ", Show(meta)}};
    bool written = true;
    for (const auto& line : lines) {
        written = written && Write(line.label) && Write(line.text) && Write("\n", 1);
    }
    return FinishOutput(written);
}

int Main(int argc, ArgChar** argv) {
#if defined(_WIN32)
    // The output is UTF-8 with bare LFs, byte for byte as on other platforms;
    // a console is told to show it as UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR) {
        SetConsoleOutputCP(CP_UTF8);
    }
#endif
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kName, e.what());
        return 1;
    }
}

} // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    return Main(argc, argv);
}
#else
int main(int argc, char** argv) {
    return Main(argc, argv);
}
#endif

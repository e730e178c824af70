// The example host in C, over qorva_c: builds a record from its command
// line, hands it to the process-wide store, reads the store back into a
// record of its own and prints the stored texts and the store's host meta
// text.
//
// On Windows the arguments are read as UTF-16 (wmain) and handed to the
// library through its wide (_w) functions, so that any Unicode argument
// survives; the narrow argv would carry them in the ANSI code page.
// Elsewhere arguments are taken as UTF-8 bytes. The output is UTF-8
// everywhere, read through the narrow functions.
#include <qorva_c.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <wchar.h>
#include <windows.h>
typedef wchar_t host_char;
#define HOST_TEXT(text) L##text
#define host_length wcslen
#define host_compare wcscmp
#define host_find wcschr
#else
typedef char host_char;
#define HOST_TEXT(text) text
#define host_length strlen
#define host_compare strcmp
#define host_find strchr
#endif

static const char kName[] = "qorva_example_c_host";

static const char kUsage[] = "usage: qorva_example_c_host [OPTION...] [KEY=VALUE...]\n"
                             "Hands one record to the qorva store through its C interface and prints what the\n"
                             "store then holds.\n"
                             "\n"
                             "  --text1 TEXT, --text1=TEXT  the record's first text; likewise --text2, --text3\n"
                             "  -h, --help                  print this and exit\n"
                             "\n"
                             "A pair is split at its first '=': the key may be empty, the value may hold '='.\n"
                             "The first value of a key wins: later ones are dropped. Nothing is escaped: a\n"
                             "',', '::' or '}' in a key or value stands unchanged in the host meta text.\n"
                             "Use --text1=VALUE for a value that begins with '--'.\n"
                             "\n"
                             "Exit status: 0 the stored record was printed; 1 the library failed or standard\n"
                             "output could not be written; 2 a bad command line.\n";

static int library_failed(const char* call, qorva_status status) {
    fprintf(stderr, "%s: %s failed: %s\n", kName, call, qorva_status_string(status));
    return 1;
}

// The length of the well-formed UTF-8 sequence that `text` (NUL-terminated)
// begins with; 0 if it begins with a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF or a cut sequence.
static size_t sequence_length(const unsigned char* text) {
    const unsigned char lead = text[0];
    unsigned char low = 0x80;  // the second byte's range, narrowed where the
    unsigned char high = 0xBF; // lead byte alone would let bad forms through
    size_t length;
    size_t i;
    if (lead < 0x80) {
        return 1;
    }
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
    if (text[1] < low || text[1] > high) {
        return 0; // also a NUL, the end of the text
    }
    for (i = 2; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// UTF-8 from the user (an argument) for a message, between double quotes and
// safe to print and read back whatever the bytes are: C0 and C1 controls, DEL
// and ill-formed UTF-8 are shown as \xNN, one for each byte, so that nothing
// reaches the terminal as a control or an escape sequence; '\' and '"' get a
// backslash. Other characters stay as they are. The caller frees it; NULL if
// memory ran out.
static char* quoted(const char* text) {
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* at = (const unsigned char*)text;
    char* shown = malloc(strlen(text) * 4 + 3); // \xNN for each byte at most
    char* out = shown;
    if (shown == NULL) {
        return NULL;
    }
    *out++ = '"';
    while (*at != 0) {
        size_t length = sequence_length(at);
        const int escaped = length == 0 || *at < 0x20 || *at == 0x7F || (*at == 0xC2 && at[1] < 0xA0);
        const unsigned char* end = at + (length == 0 ? 1 : length);
        for (; at < end; ++at) {
            if (escaped) {
                *out++ = '\\';
                *out++ = 'x';
                *out++ = kHex[*at >> 4];
                *out++ = kHex[*at & 0xF];
            } else {
                if (*at == '\\' || *at == '"') {
                    *out++ = '\\';
                }
                *out++ = (char)*at;
            }
        }
    }
    *out++ = '"';
    *out = 0;
    return shown;
}

// The UTF-8 form of an argument, for messages; NULL when it cannot be made.
// The caller frees it. On Windows the library converts it: set as a wide
// text, read back as a narrow one.
static char* narrow_copy(const host_char* arg) {
    char* copy = NULL;
#if defined(_WIN32)
    qorva_record* scratch = NULL;
    size_t needed = 0;
    if (qorva_record_new(&scratch) == QORVA_OK &&
        qorva_record_set_text_w(scratch, 1, (const uint16_t*)arg) == QORVA_OK &&
        qorva_record_text(scratch, 1, NULL, 0, &needed) == QORVA_BUFFER_TOO_SMALL && (copy = malloc(needed)) != NULL &&
        qorva_record_text(scratch, 1, copy, needed, &needed) != QORVA_OK) {
        free(copy);
        copy = NULL;
    }
    qorva_record_free(scratch);
#else
    copy = malloc(strlen(arg) + 1);
    if (copy != NULL) {
        strcpy(copy, arg);
    }
#endif
    return copy;
}

// An argument for a message, quoted and escaped; NULL when it cannot be
// made. The caller frees it.
static char* shown_argument(const host_char* arg) {
    char* narrow = narrow_copy(arg);
    char* shown = narrow != NULL ? quoted(narrow) : NULL;
    free(narrow);
    return shown;
}

// Reports a bad command line; `arg`, shown quoted, is what was wrong in it.
static int usage_error(const char* what, const host_char* arg) {
    char* shown = shown_argument(arg);
    fprintf(stderr, "%s: %s %s (see --help)\n", kName, what, shown != NULL ? shown : "?");
    free(shown);
    return 2;
}

// Reports an option, `name` (one of this host's), followed by another option,
// `next`, rather than its value.
static int needs_value(const char* name, const host_char* next) {
    char* shown_next = shown_argument(next);
    fprintf(stderr, "%s: %s needs a value, got the option %s (write %s=VALUE for a value that begins with --)\n", kName,
            name, shown_next != NULL ? shown_next : "?", name);
    free(shown_next);
    return 2;
}

static int is_option(const host_char* arg) {
    return arg[0] == '-' && arg[1] == '-';
}

static qorva_status set_text(qorva_record* record, int which, const host_char* text) {
#if defined(_WIN32)
    return qorva_record_set_text_w(record, which, (const uint16_t*)text);
#else
    return qorva_record_set_text(record, which, text);
#endif
}

// Adds KEY=VALUE, split at the first '='. The key is copied out to be
// terminated where the '=' stands.
static qorva_status add_pair(qorva_record* record, const host_char* pair, const host_char* equals) {
    const size_t key_length = (size_t)(equals - pair);
    host_char* key = malloc((key_length + 1) * sizeof(host_char));
    qorva_status status;
    if (key == NULL) {
        return QORVA_NO_MEMORY;
    }
    memcpy(key, pair, key_length * sizeof(host_char));
    key[key_length] = 0;
#if defined(_WIN32)
    status = qorva_record_add_pair_w(record, (const uint16_t*)key, (const uint16_t*)(equals + 1));
#else
    status = qorva_record_add_pair(record, key, equals + 1);
#endif
    free(key);
    return status;
}

// Writes `size` bytes to standard output; 0, with errno set where the C
// library sets it, if they were not all taken.
static int write_out(const char* data, size_t size) {
    errno = 0;
    return fwrite(data, 1, size, stdout) == size;
}

// The exit status once the output has been handed to stdio: bytes still
// buffered can only fail at the flush.
static int finish_output(int written) {
    if (written) {
        errno = 0;
        written = fflush(stdout) == 0;
    }
    if (!written) {
        fprintf(stderr, "%s: cannot write standard output: %s\n", kName,
                errno != 0 ? strerror(errno) : "unknown error");
        return 1;
    }
    return 0;
}

// Reads a text by the size query into a buffer of its size, which the
// caller frees; *text stays NULL for a null text.
static qorva_status read_record_text(const qorva_record* record, int which, char** text) {
    size_t needed = 0;
    qorva_status status = qorva_record_text(record, which, NULL, 0, &needed);
    *text = NULL;
    if (status == QORVA_OK) {
        return QORVA_OK; // needed is 0: a null text
    }
    if (status != QORVA_BUFFER_TOO_SMALL) {
        return status;
    }
    *text = malloc(needed);
    if (*text == NULL) {
        return QORVA_NO_MEMORY;
    }
    status = qorva_record_text(record, which, *text, needed, &needed);
    if (status != QORVA_OK) {
        free(*text);
        *text = NULL;
    }
    return status;
}

static qorva_status read_store_host_meta_text(char** text) {
    size_t needed = 0;
    qorva_status status = qorva_store_host_meta_text(NULL, 0, &needed);
    *text = NULL;
    if (status != QORVA_BUFFER_TOO_SMALL) {
        return status; // the host meta text is never null: needed is at least 1
    }
    *text = malloc(needed);
    if (*text == NULL) {
        return QORVA_NO_MEMORY;
    }
    // The store stays as it was between the two calls: nothing else runs.
    status = qorva_store_host_meta_text(*text, needed, &needed);
    if (status != QORVA_OK) {
        free(*text);
        *text = NULL;
    }
    return status;
}

// Takes the command line into `record`; returns an exit status, or -1 to go
// on to the store.
static int take_arguments(qorva_record* record, int argc, host_char** argv) {
    static const host_char* const kTextOptions[] = {HOST_TEXT("--text1"), HOST_TEXT("--text2"), HOST_TEXT("--text3")};
    static const char* const kTextNames[] = {"--text1", "--text2", "--text3"};
    int i;
    for (i = 1; i < argc; ++i) {
        const host_char* arg = argv[i];
        const host_char* equals = host_find(arg, '=');
        const host_char* value = NULL;
        size_t name_length;
        int which = 0;
        int option;
        qorva_status status;
        if (host_compare(arg, HOST_TEXT("--help")) == 0 || host_compare(arg, HOST_TEXT("-h")) == 0) {
            return finish_output(write_out(kUsage, strlen(kUsage)));
        }
        if (!is_option(arg)) {
            if (equals == NULL) {
                return usage_error("expected KEY=VALUE or an option, got", arg);
            }
            status = add_pair(record, arg, equals);
            if (status != QORVA_OK) {
                return library_failed("qorva_record_add_pair", status);
            }
            continue;
        }
        name_length = equals != NULL ? (size_t)(equals - arg) : host_length(arg);
        for (option = 0; option < 3; ++option) {
            if (name_length == host_length(kTextOptions[option]) &&
                memcmp(arg, kTextOptions[option], name_length * sizeof(host_char)) == 0) {
                which = option + 1;
            }
        }
        if (which == 0) {
            return usage_error("unknown option", arg);
        }
        if (equals != NULL) {
            value = equals + 1;
        } else if (i + 1 >= argc) {
            fprintf(stderr, "%s: a value is missing after %s (see --help)\n", kName, kTextNames[which - 1]);
            return 2;
        } else if (is_option(argv[i + 1])) {
            return needs_value(kTextNames[which - 1], argv[i + 1]);
        } else {
            value = argv[++i];
        }
        status = set_text(record, which, value);
        if (status != QORVA_OK) {
            return library_failed("qorva_record_set_text", status);
        }
    }
    return -1;
}

static int print_store(void) {
    static const char* const kLabels[] = {"text1: ", "text2: ", "text3: "};
    qorva_record* stored = NULL;
    char* texts[3] = {NULL, NULL, NULL};
    char* meta = NULL;
    qorva_status status = qorva_record_new(&stored);
    int which;
    int written = 1;
    if (status != QORVA_OK) {
        return library_failed("qorva_record_new", status);
    }
    status = qorva_store_get(stored);
    for (which = 1; which <= 3 && status == QORVA_OK; ++which) {
        status = read_record_text(stored, which, &texts[which - 1]);
    }
    if (status == QORVA_OK) {
        status = read_store_host_meta_text(&meta);
    }
    qorva_record_free(stored);
    if (status == QORVA_OK) {
        for (which = 0; which < 3; ++which) {
            const char* text = texts[which] != NULL ? texts[which] : "(null)";
            written = written && write_out(kLabels[which], strlen(kLabels[which])) && write_out(text, strlen(text)) &&
                      write_out("\n", 1);
        }
        written = written && write_out("host meta text: ", 16) && write_out(meta, strlen(meta)) && write_out("\n", 1);
    }
    for (which = 0; which < 3; ++which) {
        free(texts[which]);
    }
    free(meta);
    if (status != QORVA_OK) {
        return library_failed("reading the store", status);
    }
    return finish_output(written);
}

static int run(int argc, host_char** argv) {
    qorva_record* record = NULL;
    qorva_status status = qorva_record_new(&record);
    int exit_status;
    if (status != QORVA_OK) {
        return library_failed("qorva_record_new", status);
    }
    exit_status = take_arguments(record, argc, argv);
    if (exit_status < 0) {
        status = qorva_store_set(record);
        exit_status = status == QORVA_OK ? print_store() : library_failed("qorva_store_set", status);
    }
    qorva_record_free(record);
    return exit_status;
}

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    // The output is UTF-8 with bare LFs, byte for byte as on other
    // platforms; a console is told to show it as UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR) {
        SetConsoleOutputCP(CP_UTF8);
    }
    return run(argc, argv);
}
#else
int main(int argc, char** argv) {
    return run(argc, argv);
}
#endif

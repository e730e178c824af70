// The C interface used from C, built as C99 with every warning an error, on
// Linux and for Windows. Each group of cases checks results only: what the
// calls return and what the texts read back hold. The store cases run last
// and in order, since they share the one store of the process.
//
// Exit status: 0 when every check passed, 1 otherwise (each failed check
// is named on standard error).
#include <qorva_c.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

// Drives the C interface with small records and compares what each call returns and what reads
// back with texts written out by hand. Cases build records with make_record, read them into
// structs returned by value (narrow_read, wide_read), and judge those with holds, holds_w or
// record_is. Results go through the CHECK macros into two process-wide counters, and a failed
// check is printed but does not stop the run. main turns the failure count into the exit status,
// after running the store group last because its expected texts depend on which store calls came
// before.
static int g_checks;
static int g_failures;

// Counts a result and returns to the caller whether it passed or not, so one run can report
// several failures. The context is the name of a table case and may be NULL, in which case only
// the line and the condition's text are printed.
static void check(int ok, const char* what, const char* context, int line) {
    ++g_checks;
    if (!ok) {
        ++g_failures;
        fprintf(stderr, "c_api_test.c:%d: %s%s%s\n", line, context != NULL ? context : "", context != NULL ? ": " : "",
                what);
    }
}

// The condition is evaluated exactly once, which matters because many checks wrap a call that
// changes a record or the store. The line reported is where the macro stands, so a failure inside
// a helper such as make_record names the helper's line and not the case that called it.
#define CHECK(condition) check((condition) != 0, #condition, NULL, __LINE__)
#define CHECK_IN(context, condition) check((condition) != 0, #condition, (context), __LINE__)

// Works on true arrays only: applied to a pointer, such as an array passed as a parameter, it
// would divide the pointer's size instead.
#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

// A text as read back into a buffer of kRoom bytes or units.
enum { kRoom = 512 };
typedef struct {
    qorva_status status;
    size_t needed;
    // An enum constant can size a member array in C, where a const int could not.
    char bytes[kRoom];
} narrow_read;

typedef struct {
    qorva_status status;
    size_t needed;
    uint16_t units[kRoom];
} wide_read;

// Zeroing first gives a read that writes nothing a defined result, with needed 0 and an empty
// text. The struct is returned by value, so the result stays valid after the record is changed or
// freed.
static narrow_read read_text(const qorva_record* record, int which) {
    narrow_read r;
    memset(&r, 0, sizeof r);
    r.status = qorva_record_text(record, which, r.bytes, sizeof r.bytes, &r.needed);
    return r;
}

static wide_read read_text_w(qorva_record* record, int which) {
    wide_read r;
    memset(&r, 0, sizeof r);
    // The capacity is counted in units, not bytes: 512 here, where sizeof would give 1024 and
    // allow a write past the array.
    r.status = qorva_record_text_w(record, which, r.units, COUNT(r.units), &r.needed);
    return r;
}

static narrow_read read_meta(const qorva_record* record) {
    narrow_read r;
    memset(&r, 0, sizeof r);
    r.status = qorva_record_host_meta_text(record, r.bytes, sizeof r.bytes, &r.needed);
    return r;
}

// Takes no record because the store belongs to the process, so what it returns depends on the
// store calls made earlier in the run.
static narrow_read read_store_meta(void) {
    narrow_read r;
    memset(&r, 0, sizeof r);
    r.status = qorva_store_host_meta_text(r.bytes, sizeof r.bytes, &r.needed);
    return r;
}

// Whether a read gave `expected` (NULL: a null text) with QORVA_OK: needed
// is its size with the terminator, and the terminator is in place.
static int holds(const narrow_read* r, const char* expected) {
    if (r->status != QORVA_OK) {
        return 0;
    }
    // A null text and an empty one are told apart by needed alone: 0 for null, 1 for empty, since
    // an empty text still has its terminator.
    if (expected == NULL) {
        return r->needed == 0;
    }
    // The size is compared first, so memcmp runs only over the length of expected and its
    // terminator. For "abc" needed must be 4, and the fourth byte compared is the 0.
    return r->needed == strlen(expected) + 1 && memcmp(r->bytes, expected, r->needed) == 0;
}

// Stands in for wcslen, which counts wchar_t, four bytes wide on Linux and two on Windows. The
// array must end in a 0 unit, and a surrogate pair counts as two.
static size_t units_length(const uint16_t* units) {
    size_t n = 0;
    while (units[n] != 0) {
        ++n;
    }
    return n;
}

static int holds_w(const wide_read* r, const uint16_t* expected) {
    if (r->status != QORVA_OK) {
        return 0;
    }
    if (expected == NULL) {
        return r->needed == 0;
    }
    // needed counts units while memcmp takes bytes, hence the factor: "abc" gives needed 4 and 8
    // bytes compared.
    return r->needed == units_length(expected) + 1 && memcmp(r->units, expected, r->needed * sizeof(uint16_t)) == 0;
}

// The caller owns the record and must pass it to qorva_record_free. If creation fails, the failure
// is counted and the caller goes on with whatever handle is left, NULL at the start.
static qorva_record* new_record(void) {
    qorva_record* record = NULL;
    CHECK(qorva_record_new(&record) == QORVA_OK);
    CHECK(record != NULL);
    return record;
}

// A record with the texts and `count` pairs given; NULL makes a null text,
// key or value.
typedef struct {
    const char* key;
    const char* value;
} pair;

// Pairs are added in array order, which matters because the first value given for a key is the one
// kept. With count 0 the array is never read, so pairs may be NULL. The caller frees the record.
static qorva_record* make_record(const char* text1, const char* text2, const char* text3, const pair* pairs,
                                 size_t count) {
    qorva_record* record = new_record();
    size_t i;
    CHECK(qorva_record_set_text(record, 1, text1) == QORVA_OK);
    CHECK(qorva_record_set_text(record, 2, text2) == QORVA_OK);
    CHECK(qorva_record_set_text(record, 3, text3) == QORVA_OK);
    for (i = 0; i < count; ++i) {
        CHECK(qorva_record_add_pair(record, pairs[i].key, pairs[i].value) == QORVA_OK);
    }
    return record;
}

// Compares all that a record shows in one result, so a failed check does not tell which of the
// four parts differed. A NULL text means a null one, and a record without pairs is expected to
// have the meta "".
static int record_is(const qorva_record* record, const char* text1, const char* text2, const char* text3,
                     const char* meta) {
    narrow_read t1 = read_text(record, 1);
    narrow_read t2 = read_text(record, 2);
    narrow_read t3 = read_text(record, 3);
    narrow_read m = read_meta(record);
    return holds(&t1, text1) && holds(&t2, text2) && holds(&t3, text3) && holds(&m, meta);
}

static void new_record_has_three_empty_texts_and_no_pairs(void) {
    qorva_record* record = new_record();
    int which;
    for (which = 1; which <= 3; ++which) {
        narrow_read r = read_text(record, which);
        wide_read w = read_text_w(record, which);
        static const uint16_t empty[] = {0};
        // The texts start empty, not null: holds asks for needed 1 here, where a null text would
        // give 0.
        CHECK(holds(&r, ""));
        CHECK(holds_w(&w, empty));
    }
    {
        narrow_read m = read_meta(record);
        // Without pairs the meta text is empty, not "HostMeta{}".
        CHECK(holds(&m, ""));
    }
    qorva_record_free(record);
    // Freeing NULL must be accepted. The call returns no status, so all this can show is that it
    // comes back.
    qorva_record_free(NULL);
}

static void texts_set_and_read_back(void) {
    // In "Gr\xC3\xBC\xC3\x9F\x65" the final e is written as \x65 because a hex escape takes in
    // every hex digit that follows, and \x9Fe would be read as one escape.
    static const struct {
        const char* name;
        const char* text; // NULL: a null text
    } cases[] = {
        {"null", NULL},
        {"empty", ""},
        {"ascii", "Example Host"},
        {"utf-8", "Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
        {"ill-formed bytes kept", "a\xFF\xC3z"},
        {"separators", "a::b,c{}"},
    };
    size_t i;
    int which;
    for (i = 0; i < COUNT(cases); ++i) {
        for (which = 1; which <= 3; ++which) {
            qorva_record* record = new_record();
            int other;
            CHECK_IN(cases[i].name, qorva_record_set_text(record, which, cases[i].text) == QORVA_OK);
            // All three texts are read, not just the one set, so a text stored in the wrong slot
            // shows up twice: once where it is missing and once where an empty text was expected.
            for (other = 1; other <= 3; ++other) {
                narrow_read r = read_text(record, other);
                CHECK_IN(cases[i].name, holds(&r, other == which ? cases[i].text : ""));
            }
            qorva_record_free(record);
        }
    }
    {
        // A later set replaces the text, null or not.
        qorva_record* record = new_record();
        narrow_read r;
        // Goes from null to a text and back to null, so both changes of state are covered on one
        // record.
        CHECK(qorva_record_set_text(record, 2, NULL) == QORVA_OK);
        CHECK(qorva_record_set_text(record, 2, "back") == QORVA_OK);
        r = read_text(record, 2);
        CHECK(holds(&r, "back"));
        CHECK(qorva_record_set_text(record, 2, NULL) == QORVA_OK);
        r = read_text(record, 2);
        CHECK(holds(&r, NULL));
        qorva_record_free(record);
    }
}

// The size query and buffers of every size around the text's: nothing is
// written unless all of it fits, and never past `needed`.
static void reads_fit_or_write_nothing(void) {
    static const char* const texts[] = {"", "x", "four", "Gr\xC3\xBC\xC3\x9F\x65"};
    size_t i;
    for (i = 0; i < COUNT(texts); ++i) {
        qorva_record* record = make_record(texts[i], NULL, "", NULL, 0);
        const size_t size = strlen(texts[i]) + 1;
        size_t capacity;
        // A mark that no text here could need, so a call that fails to write needed is noticed. It
        // is set again before later reads, otherwise the right value left by an earlier call would
        // pass.
        size_t needed = 12345;
        // A NULL buffer with capacity 0 is the size query. It answers QORVA_BUFFER_TOO_SMALL even
        // for "", because the terminator alone needs one byte.
        CHECK_IN(texts[i], qorva_record_text(record, 1, NULL, 0, &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK_IN(texts[i], needed == size);
        // Runs from no room to two bytes more than needed. The longest text has 7 bytes and so
        // size 8, which makes the largest capacity 10, well inside the 16-byte buffer.
        for (capacity = 0; capacity <= size + 2; ++capacity) {
            char buffer[16];
            size_t k;
            int untouched = 1;
            memset(buffer, '#', sizeof buffer);
            needed = 12345;
            if (capacity < size) {
                CHECK_IN(texts[i], qorva_record_text(record, 1, buffer, capacity, &needed) == QORVA_BUFFER_TOO_SMALL);
                // The whole buffer is inspected, including the part beyond the stated capacity, so
                // neither a partial copy nor an overrun goes unseen.
                for (k = 0; k < sizeof buffer; ++k) {
                    untouched = untouched && buffer[k] == '#';
                }
                CHECK_IN(texts[i], untouched);
            } else {
                CHECK_IN(texts[i], qorva_record_text(record, 1, buffer, capacity, &needed) == QORVA_OK);
                CHECK_IN(texts[i], memcmp(buffer, texts[i], size) == 0);
                // Starts just after the terminator, so spare capacity must stay unwritten too. For
                // "four" with capacity 7, bytes 5 to 15 must still be '#'.
                for (k = size; k < sizeof buffer; ++k) {
                    untouched = untouched && buffer[k] == '#';
                }
                CHECK_IN(texts[i], untouched);
            }
            // needed is the full size whether or not the text fitted, which lets a caller size a
            // second attempt from a refused first one.
            CHECK_IN(texts[i], needed == size);
        }
        {
            // A null text needs nothing and writes nothing, at any capacity.
            char buffer[4] = {'#', '#', '#', '#'};
            needed = 12345;
            // Unlike "", a null text makes the size query succeed: it needs 0 bytes, and capacity
            // 0 is enough for that.
            CHECK_IN(texts[i], qorva_record_text(record, 2, NULL, 0, &needed) == QORVA_OK);
            CHECK_IN(texts[i], needed == 0);
            needed = 12345;
            CHECK_IN(texts[i], qorva_record_text(record, 2, buffer, sizeof buffer, &needed) == QORVA_OK);
            CHECK_IN(texts[i], needed == 0 && buffer[0] == '#');
        }
        qorva_record_free(record);
    }
    {
        // The host meta text and the wide reads by the same rules.
        static const pair pairs[] = {{"alpha", "1"}};
        qorva_record* record = make_record("", "", "", pairs, COUNT(pairs));
        // One short of what "HostMeta{alpha::1,}" takes: 9 for the opening, 5 for the key, 2 for
        // the colons, 1 each for value, comma and brace make 19, and the terminator makes 20. A
        // buffer that holds the characters but not the terminator must be refused.
        char small[19];
        uint16_t units[19];
        size_t needed = 0;
        memset(small, '#', sizeof small);
        CHECK(qorva_record_host_meta_text(record, NULL, 0, &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK(needed == 20);
        CHECK(qorva_record_host_meta_text(record, small, sizeof small, &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK(needed == 20 && small[0] == '#' && small[18] == '#');
        CHECK(qorva_record_host_meta_text_w(record, NULL, 0, &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK(needed == 20);
        // Both bytes of 0x2323 are '#'. The mark must outlast the refused meta read and the
        // refused text read after it, and it is overwritten only by the final read with room for 4
        // units.
        units[0] = 0x2323;
        CHECK(qorva_record_host_meta_text_w(record, units, COUNT(units), &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK(needed == 20 && units[0] == 0x2323);
        CHECK(qorva_record_set_text(record, 1, "abc") == QORVA_OK);
        CHECK(qorva_record_text_w(record, 1, NULL, 0, &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK(needed == 4);
        // Three units would hold "abc" but not its terminator, so the read is refused whole
        // instead of being cut short.
        CHECK(qorva_record_text_w(record, 1, units, 3, &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK(needed == 4 && units[0] == 0x2323);
        CHECK(qorva_record_text_w(record, 1, units, 4, &needed) == QORVA_OK);
        CHECK(needed == 4 && units[0] == 'a' && units[2] == 'c' && units[3] == 0);
        qorva_record_free(record);
    }
}

// Every call with a bad argument returns QORVA_BAD_ARGUMENT and changes
// nothing: not the record, not the buffer, not `needed`, not the handle.
static void bad_arguments_change_nothing(void) {
    static const pair pairs[] = {{"k", "v"}};
    qorva_record* record = make_record("one", NULL, "", pairs, COUNT(pairs));
    qorva_record* other = make_record("other", "x", "y", NULL, 0);
    // Points at a live record, so that a refused copy which wrote to the handle, even just NULL,
    // would make it differ from other.
    qorva_record* handle = other;
    char bytes[8] = "#######";
    uint16_t units[4] = {0x2323, 0x2323, 0x2323, 0x2323};
    size_t needed = 777;
    static const uint16_t wide_x[] = {'x', 0};
    // The calls run while this array is being initialised, which C allows for a non-static array.
    // C does not fix the order among the initialisers, and the cases do not depend on it, since
    // each call is expected to be refused without effect. The checks after the loop then cover all
    // the calls together.
    const struct {
        const char* name;
        qorva_status status;
    } cases[] = {
        {"new, NULL handle", qorva_record_new(NULL)},
        {"copy, NULL source", qorva_record_copy(NULL, &handle)},
        {"copy, NULL handle", qorva_record_copy(record, NULL)},
        {"assign, NULL destination", qorva_record_assign(NULL, record)},
        {"assign, NULL source", qorva_record_assign(record, NULL)},
        {"set_text, NULL record", qorva_record_set_text(NULL, 1, "x")},
        {"set_text, which 0", qorva_record_set_text(record, 0, "x")},
        {"set_text, which 4", qorva_record_set_text(record, 4, "x")},
        {"set_text, which -1", qorva_record_set_text(record, -1, NULL)},
        {"set_text_w, NULL record", qorva_record_set_text_w(NULL, 1, wide_x)},
        {"set_text_w, which 0", qorva_record_set_text_w(record, 0, wide_x)},
        {"set_text_w, which 4", qorva_record_set_text_w(record, 4, NULL)},
        {"text, NULL record", qorva_record_text(NULL, 1, bytes, sizeof bytes, &needed)},
        {"text, which 0", qorva_record_text(record, 0, bytes, sizeof bytes, &needed)},
        {"text, which 4", qorva_record_text(record, 4, bytes, sizeof bytes, &needed)},
        {"text, NULL needed", qorva_record_text(record, 1, bytes, sizeof bytes, NULL)},
        {"text, NULL buffer with room", qorva_record_text(record, 1, NULL, 1, &needed)},
        {"text_w, NULL record", qorva_record_text_w(NULL, 1, units, COUNT(units), &needed)},
        {"text_w, which 0", qorva_record_text_w(record, 0, units, COUNT(units), &needed)},
        {"text_w, which 4", qorva_record_text_w(record, 4, units, COUNT(units), &needed)},
        {"text_w, NULL needed", qorva_record_text_w(record, 1, units, COUNT(units), NULL)},
        {"text_w, NULL buffer with room", qorva_record_text_w(record, 1, NULL, 1, &needed)},
        {"add_pair, NULL record", qorva_record_add_pair(NULL, "k2", "v")},
        {"add_pair_w, NULL record", qorva_record_add_pair_w(NULL, wide_x, wide_x)},
        {"host_meta_text, NULL record", qorva_record_host_meta_text(NULL, bytes, sizeof bytes, &needed)},
        {"host_meta_text, NULL needed", qorva_record_host_meta_text(record, bytes, sizeof bytes, NULL)},
        {"host_meta_text, NULL buffer with room", qorva_record_host_meta_text(record, NULL, 8, &needed)},
        {"host_meta_text_w, NULL record", qorva_record_host_meta_text_w(NULL, units, COUNT(units), &needed)},
        {"host_meta_text_w, NULL needed", qorva_record_host_meta_text_w(record, units, COUNT(units), NULL)},
        {"host_meta_text_w, NULL buffer with room", qorva_record_host_meta_text_w(record, NULL, 8, &needed)},
        {"store_set, NULL record", qorva_store_set(NULL)},
        {"store_get, NULL record", qorva_store_get(NULL)},
        {"store_host_meta_text, NULL needed", qorva_store_host_meta_text(bytes, sizeof bytes, NULL)},
        {"store_host_meta_text, NULL buffer with room", qorva_store_host_meta_text(NULL, 8, &needed)},
        {"store_host_meta_text_w, NULL needed", qorva_store_host_meta_text_w(units, COUNT(units), NULL)},
        {"store_host_meta_text_w, NULL buffer with room", qorva_store_host_meta_text_w(NULL, 8, &needed)},
    };
    size_t i;
    for (i = 0; i < COUNT(cases); ++i) {
        CHECK_IN(cases[i].name, cases[i].status == QORVA_BAD_ARGUMENT);
    }
    CHECK(handle == other);
    CHECK(needed == 777);
    CHECK(strcmp(bytes, "#######") == 0);
    CHECK(units[0] == 0x2323 && units[3] == 0x2323);
    // The refused calls tried to set "x" and to add the key "k2"; neither may show here.
    CHECK(record_is(record, "one", NULL, "", "HostMeta{k::v,}"));
    CHECK(record_is(other, "other", "x", "y", ""));
    qorva_record_free(record);
    qorva_record_free(other);
}

static void pairs_render_in_key_order_first_value_winning(void) {
    // Holds one unused element because standard C has no empty arrays. The case passes count 0, so
    // it is never added.
    static const pair none[] = {{NULL, NULL}};
    static const pair alpha[] = {{"alpha", "1"}};
    static const pair alpha_beta[] = {{"alpha", "1"}, {"beta", "2"}};
    static const pair beta_alpha[] = {{"beta", "2"}, {"alpha", "1"}};
    // Keys sort by byte value, not by alphabet: 'A' (0x41) comes before 'a' (0x61), "a" before
    // "ab" because it is a prefix, and "ab" before "alpha" because 'b' is less than 'l'.
    static const pair cases_order[] = {{"beta", "1"}, {"alpha", "1"}, {"Alpha", "1"}, {"ab", "1"}, {"a", "1"}};
    static const pair first_wins[] = {{"A", "1"}, {"A", "2"}};
    // A null key and an empty key are the same key, so the second pair is dropped. This array and
    // the next hold the two orders, showing that the winner depends on which was added first and
    // not on which was null.
    static const pair null_then_empty_key[] = {{NULL, "X"}, {"", "Y"}};
    static const pair empty_then_null_key[] = {{"", "Y"}, {NULL, "X"}};
    static const pair null_value[] = {{"alpha", NULL}};
    // Separators inside keys and values are written as they are: key "a::b" with value "c,d" gives
    // a::b::c,d, so the text cannot in general be split back into pairs.
    static const pair unescaped[] = {{"a::b", "c,d"}};
    static const pair utf8[] = {{"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", "\xF0\x9F\x8E\x89"}};
    const struct {
        const char* name;
        const pair* pairs;
        size_t count;
        const char* meta;
    } cases[] = {
        {"no pairs", none, 0, ""},
        {"one pair", alpha, COUNT(alpha), "HostMeta{alpha::1,}"},
        {"two pairs", alpha_beta, COUNT(alpha_beta), "HostMeta{alpha::1,beta::2,}"},
        {"two pairs, other order", beta_alpha, COUNT(beta_alpha), "HostMeta{alpha::1,beta::2,}"},
        {"byte order", cases_order, COUNT(cases_order), "HostMeta{Alpha::1,a::1,ab::1,alpha::1,beta::1,}"},
        {"first value wins", first_wins, COUNT(first_wins), "HostMeta{A::1,}"},
        {"null and empty key are one", null_then_empty_key, COUNT(null_then_empty_key), "HostMeta{::X,}"},
        {"empty and null key are one", empty_then_null_key, COUNT(empty_then_null_key), "HostMeta{::Y,}"},
        {"null value", null_value, COUNT(null_value), "HostMeta{alpha::,}"},
        {"nothing escaped", unescaped, COUNT(unescaped), "HostMeta{a::b::c,d,}"},
        {"utf-8", utf8, COUNT(utf8), "HostMeta{\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87::\xF0\x9F\x8E\x89,}"},
    };
    size_t i;
    for (i = 0; i < COUNT(cases); ++i) {
        qorva_record* record = make_record("t1", "t2", "t3", cases[i].pairs, cases[i].count);
        narrow_read first = read_meta(record);
        narrow_read again = read_meta(record);
        CHECK_IN(cases[i].name, holds(&first, cases[i].meta));
        CHECK_IN(cases[i].name, holds(&again, cases[i].meta));
        // The texts never show in it, and reading it changes nothing.
        CHECK_IN(cases[i].name, record_is(record, "t1", "t2", "t3", cases[i].meta));
        qorva_record_free(record);
    }
}

static void wide_texts_convert_both_ways(void) {
    static const uint16_t abc[] = {'a', 'b', 'c', 0};
    static const uint16_t e_acute[] = {0x00E9, 0};
    // One character, U+1F600, in two units: 0x10000 + 0x3D * 0x400 + 0x200. It must become a
    // single four-byte UTF-8 sequence, not one sequence per surrogate.
    static const uint16_t emoji[] = {0xD83D, 0xDE00, 0};
    // A surrogate without its partner has no UTF-8 form. It is stored as U+FFFD, bytes EF BF BD,
    // so the wide read gives 0xFFFD and the original unit is lost.
    static const uint16_t lone_surrogate[] = {'x', 0xD800, 'y', 0};
    static const uint16_t replaced[] = {'x', 0xFFFD, 'y', 0};
    // The wide setters take no length, so the text ends at the first 0 unit and the 'b' is never
    // part of it.
    static const uint16_t cut_at_zero[] = {'a', 0, 'b', 0};
    static const uint16_t a[] = {'a', 0};
    static const uint16_t empty[] = {0};
    const struct {
        const char* name;
        const uint16_t* in;   // NULL: a null text
        const char* narrow;   // what the narrow read gives
        const uint16_t* back; // what the wide read gives
    } cases[] = {
        {"null", NULL, NULL, NULL},
        {"empty", empty, "", empty},
        {"ascii", abc, "abc", abc},
        {"two-byte", e_acute, "\xC3\xA9", e_acute},
        {"surrogate pair", emoji, "\xF0\x9F\x98\x80", emoji},
        {"lone surrogate", lone_surrogate, "x\xEF\xBF\xBDy", replaced},
        {"ends at the 0 unit", cut_at_zero, "a", a},
    };
    size_t i;
    for (i = 0; i < COUNT(cases); ++i) {
        qorva_record* record = new_record();
        narrow_read r;
        wide_read w;
        CHECK_IN(cases[i].name, qorva_record_set_text_w(record, 3, cases[i].in) == QORVA_OK);
        r = read_text(record, 3);
        w = read_text_w(record, 3);
        CHECK_IN(cases[i].name, holds(&r, cases[i].narrow));
        CHECK_IN(cases[i].name, holds_w(&w, cases[i].back));
        // A second wide read of an unchanged text must give the same result as the first.
        w = read_text_w(record, 3);
        CHECK_IN(cases[i].name, holds_w(&w, cases[i].back));
        // Pairs from wide texts render the same.
        CHECK_IN(cases[i].name, qorva_record_add_pair_w(record, cases[i].in, abc) == QORVA_OK);
        CHECK_IN(cases[i].name, qorva_record_add_pair_w(record, abc, cases[i].in) == QORVA_OK);
        {
            // The longest case is the lone surrogate, 5 bytes when narrow: 9 + 5 + 6 + 5 + 5 + 1 +
            // 1 is 32 characters, 33 with the terminator.
            char expected[64];
            // A null key or value shows as an empty one in the meta text, so the null case expects
            // "HostMeta{::abc,abc::,}".
            const char* narrow = cases[i].narrow != NULL ? cases[i].narrow : "";
            narrow_read m = read_meta(record);
            // The expected order comes from strcmp, which compares bytes as unsigned, the same
            // order the keys are rendered in. "" and "a" go before "abc"; "x..." and the texts
            // starting with 0xC3 or 0xF0 go after it.
            if (strcmp(narrow, "abc") == 0) {
                sprintf(expected, "HostMeta{abc::abc,}");
            } else if (strcmp(narrow, "abc") < 0) {
                sprintf(expected, "HostMeta{%s::abc,abc::%s,}", narrow, narrow);
            } else {
                sprintf(expected, "HostMeta{abc::%s,%s::abc,}", narrow, narrow);
            }
            CHECK_IN(cases[i].name, holds(&m, expected));
        }
        qorva_record_free(record);
    }
    {
        // Ill-formed UTF-8 set narrow reads as U+FFFD on the wide side, the
        // characters around it unchanged; the narrow text keeps its bytes.
        static const uint16_t wide[] = {'a', 0xFFFD, 'b', 0};
        qorva_record* record = make_record("a\xFF\x62", "", "", NULL, 0);
        wide_read w = read_text_w(record, 1);
        // Read after the wide read, so it also shows that converting to UTF-16 did not rewrite the
        // stored bytes.
        narrow_read r = read_text(record, 1);
        CHECK(holds_w(&w, wide));
        CHECK(holds(&r, "a\xFF\x62"));
        qorva_record_free(record);
    }
    {
        // The host meta text as UTF-16.
        static const uint16_t meta[] = {'H',    'o', 's', 't',    'M',    'e', 't', 'a', '{',
                                        0x00E9, ':', ':', 0xD83D, 0xDE00, ',', '}', 0};
        // The key shrinks from 2 bytes to 1 unit and the value from 4 bytes to 2 units, so the
        // wide size must be counted from the converted text and not taken from the narrow one.
        static const pair pairs[] = {{"\xC3\xA9", "\xF0\x9F\x98\x80"}};
        qorva_record* record = make_record("", "", "", pairs, COUNT(pairs));
        wide_read w;
        memset(&w, 0, sizeof w);
        w.status = qorva_record_host_meta_text_w(record, w.units, COUNT(w.units), &w.needed);
        CHECK(holds_w(&w, meta));
        qorva_record_free(record);
    }
}

static void copies_and_assignment(void) {
    static const pair src_pairs[] = {{"A", "2"}, {"B", "3"}};
    static const pair dst_pairs[] = {{"A", "1"}};
    {
        // A copy holds the same and shares nothing.
        qorva_record* source = make_record("x", NULL, "", src_pairs, COUNT(src_pairs));
        qorva_record* copy = NULL;
        CHECK(qorva_record_copy(source, &copy) == QORVA_OK);
        CHECK(record_is(copy, "x", NULL, "", "HostMeta{A::2,B::3,}"));
        // The copy is changed while the source is alive and the source is then freed before the
        // copy is read again, so shared storage would show up from either side.
        CHECK(qorva_record_add_pair(copy, "C", "4") == QORVA_OK);
        CHECK(qorva_record_set_text(copy, 1, "changed") == QORVA_OK);
        CHECK(record_is(source, "x", NULL, "", "HostMeta{A::2,B::3,}"));
        qorva_record_free(source);
        CHECK(record_is(copy, "changed", NULL, "", "HostMeta{A::2,B::3,C::4,}"));
        qorva_record_free(copy);
    }
    {
        // Texts replaced, null ones too; pairs merged, the destination's
        // values kept; the source unchanged.
        qorva_record* source = make_record("s1", NULL, "", src_pairs, COUNT(src_pairs));
        qorva_record* destination = make_record("d1", "d2", "d3", dst_pairs, COUNT(dst_pairs));
        CHECK(qorva_record_assign(destination, source) == QORVA_OK);
        // A exists in both records and keeps the destination's 1; B is only in the source and
        // comes over with 3. The null second text replaces "d2" instead of being skipped.
        CHECK(record_is(destination, "s1", NULL, "", "HostMeta{A::1,B::3,}"));
        CHECK(record_is(source, "s1", NULL, "", "HostMeta{A::2,B::3,}"));
        // Twice is once; itself is nothing.
        CHECK(qorva_record_assign(destination, source) == QORVA_OK);
        CHECK(record_is(destination, "s1", NULL, "", "HostMeta{A::1,B::3,}"));
        CHECK(qorva_record_assign(destination, destination) == QORVA_OK);
        CHECK(record_is(destination, "s1", NULL, "", "HostMeta{A::1,B::3,}"));
        qorva_record_free(source);
        qorva_record_free(destination);
    }
    {
        // A new record assigned to a filled one: three empty texts, the
        // pairs untouched.
        qorva_record* empty = new_record();
        qorva_record* filled = make_record("a", "b", "c", dst_pairs, COUNT(dst_pairs));
        // Assignment treats the two kinds of content differently: texts are overwritten even by
        // empty ones, while pairs are only ever added.
        CHECK(qorva_record_assign(filled, empty) == QORVA_OK);
        CHECK(record_is(filled, "", "", "", "HostMeta{A::1,}"));
        qorva_record_free(empty);
        qorva_record_free(filled);
    }
}

// The header's version against the library's, and the number against the
// three parts: a host compares them this way.
static void version_of_header_and_library(void) {
    char expected[32];
    const char* text = qorva_c_version_string();
    sprintf(expected, "%d.%d.%d", QORVA_C_VERSION_MAJOR, QORVA_C_VERSION_MINOR, QORVA_C_VERSION_PATCH);
    CHECK(QORVA_C_VERSION_NUMBER ==
          QORVA_C_VERSION_MAJOR * 10000 + QORVA_C_VERSION_MINOR * 100 + QORVA_C_VERSION_PATCH);
    CHECK(QORVA_C_VERSION_MINOR < 100 && QORVA_C_VERSION_PATCH < 100);
    CHECK(qorva_c_version() == QORVA_C_VERSION_NUMBER);
    CHECK(text != NULL && strcmp(text, expected) == 0);
    // The same text from every call, at the same place.
    CHECK(qorva_c_version_string() == text);
}

// Each status has a text of its own; every other value shares one. Never
// NULL, and the same pointer on every call.
static void status_texts(void) {
    static const struct {
        qorva_status status;
        const char* text;
    } known[] = {
        {QORVA_OK, "done"},
        {QORVA_NO_MEMORY, "out of memory"},
        {QORVA_TOO_LONG, "a text or a record too large"},
        {QORVA_BUFFER_TOO_SMALL, "a buffer too small"},
        {QORVA_BAD_ARGUMENT, "a bad argument"},
    };
    static const qorva_status unknown[] = {-1, 5, 6, 100, INT_MIN, INT_MAX};
    size_t i;
    size_t j;
    for (i = 0; i < COUNT(known); ++i) {
        const char* text = qorva_status_string(known[i].status);
        CHECK_IN(known[i].text, text != NULL && strcmp(text, known[i].text) == 0);
        CHECK_IN(known[i].text, qorva_status_string(known[i].status) == text);
        for (j = 0; j < i; ++j) {
            CHECK_IN(known[i].text, text != NULL && strcmp(text, qorva_status_string(known[j].status)) != 0);
        }
    }
    for (i = 0; i < COUNT(unknown); ++i) {
        const char* text = qorva_status_string(unknown[i]);
        CHECK(text != NULL && strcmp(text, "an unknown status") == 0);
    }
}

// The named texts are the numbers the `which` parameters take.
static void named_texts(void) {
    static const int which[] = {QORVA_TEXT1, QORVA_TEXT2, QORVA_TEXT3};
    static const char* const texts[] = {"first", "second", "third"};
    qorva_record* record = new_record();
    size_t i;
    CHECK(QORVA_TEXT1 == 1 && QORVA_TEXT2 == 2 && QORVA_TEXT3 == 3);
    for (i = 0; i < COUNT(which); ++i) {
        CHECK(qorva_record_set_text(record, which[i], texts[i]) == QORVA_OK);
    }
    CHECK(record_is(record, "first", "second", "third", ""));
    qorva_record_free(record);
}

// The store, in order: it starts empty, keeps the first value of each key,
// and always the texts of the latest record handed in.
static void the_store(void) {
    static const pair kv[] = {{"K", "V"}};
    static const pair a1[] = {{"A", "1"}};
    static const pair a2_b3[] = {{"A", "2"}, {"B", "3"}};
    static const uint16_t meta_w[] = {'H', 'o', 's', 't', 'M', 'e', 't', 'a', '{', 'A', ':',
                                      ':', '1', ',', 'B', ':', ':', '3', ',', '}', 0};
    {
        narrow_read m = read_store_meta();
        qorva_record* reader = make_record("a", "b", "c", kv, COUNT(kv));
        // Holds only if no earlier group put anything into the store; the refused store calls in
        // bad_arguments_change_nothing must have left it empty.
        CHECK(holds(&m, ""));
        CHECK(qorva_store_get(reader) == QORVA_OK);
        // Reading the store replaces the reader's texts with the store's three empty ones but
        // keeps its own pair. K must not travel the other way either: the later store texts do not
        // contain it.
        CHECK(record_is(reader, "", "", "", "HostMeta{K::V,}"));
        qorva_record_free(reader);
    }
    {
        qorva_record* first = make_record("x", "y", "z", a1, COUNT(a1));
        qorva_record* second = make_record("p", NULL, "", a2_b3, COUNT(a2_b3));
        qorva_record* reader = new_record();
        narrow_read m;
        wide_read w;
        // The order of the two sets decides the result: A keeps 1 from the first record, B comes
        // from the second, and the texts are those of the second, null one included.
        CHECK(qorva_store_set(first) == QORVA_OK);
        CHECK(qorva_store_set(second) == QORVA_OK);
        // The store holds copies: the records may change or go.
        CHECK(qorva_record_set_text(second, 1, "later") == QORVA_OK);
        CHECK(qorva_record_add_pair(second, "C", "4") == QORVA_OK);
        qorva_record_free(first);
        qorva_record_free(second);
        CHECK(qorva_store_get(reader) == QORVA_OK);
        CHECK(record_is(reader, "p", NULL, "", "HostMeta{A::1,B::3,}"));
        m = read_store_meta();
        CHECK(holds(&m, "HostMeta{A::1,B::3,}"));
        memset(&w, 0, sizeof w);
        w.status = qorva_store_host_meta_text_w(w.units, COUNT(w.units), &w.needed);
        CHECK(holds_w(&w, meta_w));
        // Changing what was read leaves the store as it is.
        CHECK(qorva_record_add_pair(reader, "D", "5") == QORVA_OK);
        m = read_store_meta();
        CHECK(holds(&m, "HostMeta{A::1,B::3,}"));
        qorva_record_free(reader);
    }
    {
        // A reader keeps its own value for its own keys.
        static const pair mine[] = {{"A", "mine"}, {"Z", "26"}};
        qorva_record* reader = make_record("r", "r", "r", mine, COUNT(mine));
        qorva_record* empty = new_record();
        CHECK(qorva_store_get(reader) == QORVA_OK);
        // The reader's A wins over the store's, B is merged in and Z stays. The store's own A is
        // still 1, as the read into the empty record below shows.
        CHECK(record_is(reader, "p", NULL, "", "HostMeta{A::mine,B::3,Z::26,}"));
        // A new record handed in: three empty texts, the pairs stay.
        CHECK(qorva_store_set(empty) == QORVA_OK);
        // The record just handed in has no pairs of its own, so after this read its meta text is
        // exactly what the store holds.
        CHECK(qorva_store_get(empty) == QORVA_OK);
        CHECK(record_is(empty, "", "", "", "HostMeta{A::1,B::3,}"));
        qorva_record_free(reader);
        qorva_record_free(empty);
    }
    {
        // The size query on the store's text.
        size_t needed = 0;
        char small[4] = "###";
        CHECK(qorva_store_host_meta_text(NULL, 0, &needed) == QORVA_BUFFER_TOO_SMALL);
        // "HostMeta{A::1,B::3,}" is 9 + 5 + 5 + 1 = 20 characters, plus the terminator. It is all
        // ASCII, so the wide query below gives the same number in units.
        CHECK(needed == 21);
        CHECK(qorva_store_host_meta_text(small, sizeof small, &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK(needed == 21 && strcmp(small, "###") == 0);
        CHECK(qorva_store_host_meta_text_w(NULL, 0, &needed) == QORVA_BUFFER_TOO_SMALL);
        CHECK(needed == 21);
    }
}

int main(void) {
    version_of_header_and_library();
    status_texts();
    named_texts();
    new_record_has_three_empty_texts_and_no_pairs();
    texts_set_and_read_back();
    reads_fit_or_write_nothing();
    bad_arguments_change_nothing();
    pairs_render_in_key_order_first_value_winning();
    wide_texts_convert_both_ways();
    copies_and_assignment();
    the_store();
    if (g_failures != 0) {
        fprintf(stderr, "%d of %d checks failed\n", g_failures, g_checks);
        return 1;
    }
    printf("%d checks passed\n", g_checks);
    return 0;
}

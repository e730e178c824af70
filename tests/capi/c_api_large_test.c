// Texts at 2^31 units or bytes through the wide functions of the shipped
// qorva_c, each the shortest one that Windows' converter, which counts in
// ints, cannot take. On Windows each is refused with QORVA_TOO_LONG and the
// record keeps what it held; elsewhere each converts whole.
//
// The buffers take up to 4 GiB, one at a time, and the checks a few seconds.
// Where the texts convert (not on Windows) they need about 6 GiB, so there
// the test runs only when QORVA_LARGE_TESTS is set, and is skipped (it
// prints "skipped:") otherwise.
//
// Output: "N checks passed" when every check passed; otherwise each failed
// check on standard error, then "M of N checks failed", and exit status 1.
#include <qorva_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int g_checks;
static int g_failures;

static void check(int ok, const char* what, const char* context, int line) {
    ++g_checks;
    if (!ok) {
        ++g_failures;
        fprintf(stderr, "c_api_large_test.c:%d: %s: %s\n", line, context, what);
    }
}

#define CHECK_IN(context, condition) check((condition) != 0, #condition, (context), __LINE__)

#if defined(_WIN32)
static const int kRefused = 1;
#else
static const int kRefused = 0;
#endif

static const size_t kTwo31 = (size_t)1 << 31;

// n units of `unit` at `units`, copied in doubling runs so that the fill is
// quick in unoptimised builds too.
static void fill_units(uint16_t* units, size_t n, uint16_t unit) {
    size_t done = n < 4096 ? n : 4096;
    size_t i;
    for (i = 0; i < done; ++i) {
        units[i] = unit;
    }
    while (done < n) {
        const size_t step = done < n - done ? done : n - done;
        memcpy(units + done, units, step * sizeof *units);
        done += step;
    }
}

static qorva_record* new_record(void) {
    qorva_record* record = NULL;
    if (qorva_record_new(&record) != QORVA_OK || record == NULL) {
        fprintf(stderr, "qorva_record_new failed\n");
        exit(1);
    }
    return record;
}

// The size, with its terminator, of narrow text `which` of the record, as a
// size query gives it.
static size_t narrow_needed(const qorva_record* record, int which) {
    size_t needed = 0;
    const qorva_status status = qorva_record_text(record, which, NULL, 0, &needed);
    return status == QORVA_BUFFER_TOO_SMALL ? needed : (size_t)-1;
}

// Sets `text` (a 0 unit ending it) as text 1 of a record that held "kept",
// then as the key of a pair, the record having no pairs: refused with the
// record as it was, or taken whole into `bytes` bytes of UTF-8. Frees
// `text` once it is set, before the pair's text is rendered.
static void set_wide(const char* name, uint16_t* text, size_t bytes) {
    qorva_record* record = new_record();
    char kept[8] = "";
    size_t needed = 0;
    qorva_status status;
    CHECK_IN(name, qorva_record_set_text(record, 1, "kept") == QORVA_OK);

    status = qorva_record_set_text_w(record, 1, text);
    if (kRefused) {
        CHECK_IN(name, status == QORVA_TOO_LONG);
        CHECK_IN(name, qorva_record_text(record, 1, kept, sizeof kept, &needed) == QORVA_OK);
        CHECK_IN(name, needed == 5 && strcmp(kept, "kept") == 0);
    } else {
        CHECK_IN(name, status == QORVA_OK);
        CHECK_IN(name, narrow_needed(record, 1) == bytes + 1);
        CHECK_IN(name, qorva_record_set_text(record, 1, NULL) == QORVA_OK); // its memory back
    }

    status = qorva_record_add_pair_w(record, text, NULL);
    free(text);
    CHECK_IN(name, status == (kRefused ? QORVA_TOO_LONG : QORVA_OK));
    CHECK_IN(name, qorva_record_host_meta_text(record, NULL, 0, &needed) == QORVA_BUFFER_TOO_SMALL);
    // No pair is an empty text; one pair with that key and a null value is
    // the key and the frame.
    CHECK_IN(name, needed == (kRefused ? 1 : bytes + sizeof "HostMeta{::,}"));
    qorva_record_free(record);
}

// 2^31 units: past the count of units the converter takes.
static void units_past_the_count(void) {
    const size_t units = kTwo31;
    uint16_t* text = malloc((units + 1) * sizeof *text);
    if (text == NULL) {
        fprintf(stderr, "no memory for the wide text\n");
        exit(1);
    }
    fill_units(text, units, 'a');
    text[units] = 0;
    set_wide("2^31 units", text, units);
}

// Fewer units, whose UTF-8 form takes 2^31 bytes: 3 bytes for each U+0800,
// then 2 for a U+00E9.
static void bytes_past_the_count(void) {
    const size_t units = (kTwo31 - 2) / 3 + 1;
    uint16_t* text = malloc((units + 1) * sizeof *text);
    if (text == NULL) {
        fprintf(stderr, "no memory for the wide text\n");
        exit(1);
    }
    fill_units(text, units - 1, 0x0800);
    text[units - 1] = 0x00E9;
    text[units] = 0;
    set_wide("2^31 bytes of UTF-8 from fewer units", text, kTwo31);
}

// A narrow text of 2^31 bytes read wide: refused, the narrow text staying
// whole, or 2^31 units.
static void narrow_text_read_wide(void) {
    const char* name = "2^31 bytes read wide";
    qorva_record* record = new_record();
    char* text = malloc(kTwo31 + 1);
    size_t needed = 12345;
    uint16_t buffer[4] = {7, 7, 7, 7};
    if (text == NULL) {
        fprintf(stderr, "no memory for the narrow text\n");
        exit(1);
    }
    memset(text, 'a', kTwo31);
    text[kTwo31] = '\0';
    CHECK_IN(name, qorva_record_set_text(record, 2, text) == QORVA_OK);
    free(text);

    const qorva_status status = qorva_record_text_w(record, 2, buffer, 4, &needed);
    if (kRefused) {
        CHECK_IN(name, status == QORVA_TOO_LONG);
        CHECK_IN(name, needed == 12345); // written only with QORVA_BUFFER_TOO_SMALL
        CHECK_IN(name, qorva_record_text_w(record, 2, NULL, 0, &needed) == QORVA_TOO_LONG);
    } else {
        CHECK_IN(name, status == QORVA_BUFFER_TOO_SMALL);
        CHECK_IN(name, needed == kTwo31 + 1);
    }
    CHECK_IN(name, buffer[0] == 7 && buffer[3] == 7);
    CHECK_IN(name, narrow_needed(record, 2) == kTwo31 + 1);
    qorva_record_free(record);
}

int main(void) {
    const char* wanted = getenv("QORVA_LARGE_TESTS");
    if (!kRefused && (wanted == NULL || *wanted == '\0' || strcmp(wanted, "0") == 0)) {
        printf("skipped: set QORVA_LARGE_TESTS=1 to run (about 6 GiB)\n");
        return 0;
    }
    units_past_the_count();
    bytes_past_the_count();
    narrow_text_read_wide();
    if (g_failures != 0) {
        fprintf(stderr, "%d of %d checks failed\n", g_failures, g_checks);
        return 1;
    }
    printf("%d checks passed\n", g_checks);
    return 0;
}

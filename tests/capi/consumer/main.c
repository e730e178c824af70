/* Hands a pair to the store through qorva_c and prints the store's host
   meta text; exits with 0 when it is the one expected. */
#include <qorva_c.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    qorva_record* record = NULL;
    char text[64];
    size_t needed = 0;
    if (qorva_record_new(&record) != QORVA_OK) {
        return 1;
    }
    if (qorva_record_add_pair(record, "consumer", "c") != QORVA_OK || qorva_store_set(record) != QORVA_OK ||
        qorva_store_host_meta_text(text, sizeof text, &needed) != QORVA_OK) {
        qorva_record_free(record);
        return 1;
    }
    qorva_record_free(record);
    printf("%s\n", text);
    return strcmp(text, "HostMeta{consumer::c,}") == 0 ? 0 : 1;
}

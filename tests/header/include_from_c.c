/* A C file that includes the C++ header: it must stop at the header's one
   #error, which says what the header is. */
#include <qorva.h>

int main(void) { return 0; }

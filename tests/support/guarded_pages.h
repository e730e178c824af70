// Memory between two pages that may not be touched, so that a test can put a
// text right before the end of readable memory or right after its start: a
// read past either edge faults.
#ifndef QORVA_TESTS_SUPPORT_GUARDED_PAGES_H
#define QORVA_TESTS_SUPPORT_GUARDED_PAGES_H

#include <cstddef>

namespace qorva_test {

class GuardedPages {
public:
    // At least `bytes` readable and writable bytes, a whole number of pages;
    // aborts where the system gives none.
    explicit GuardedPages(std::size_t bytes);
    ~GuardedPages();
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    unsigned char* begin() const { return begin_; }
    unsigned char* end() const { return begin_ + size_; }

private:
    unsigned char* map_;
    unsigned char* begin_;
    std::size_t size_;
};

} // namespace qorva_test

#endif

// The parent project's own library, which uses qorva.
#ifndef HOSTINFO_H
#define HOSTINFO_H

#include <qorva.h>

// Stores the pair through qorva and returns the stored host meta text.
Kestrane::Platform::QORVA::QORVAInfoString HostinfoPublish(const char* key, const char* value);

#endif

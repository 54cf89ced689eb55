// The digest of the expected host certificate that names a host's options key in the
// registry. Stored key names depend on this exact rule, so it must not change: MD5 of
// the first half of the text's bytes held as UTF-32LE (2 x length bytes), written as
// the first 15 digest bytes in 30 upper-case hex digits.
#pragma once

#include "base/cstring.h"

CString CertificateDigestText(const CString& certificateHex);

#include "Sha256.h"

#include <openssl/evp.h>

namespace dorv {

// OpenSSL's SHA-256 uses the processor's own SHA instructions where it has them: on a data file of
// 60 MB that is a few hundredths of a second against a few tenths for Qt's portable code, paid at
// every opening and at every save.
Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) { m_ok = m_ctx && EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) == 1; }

Sha256::~Sha256() { EVP_MD_CTX_free(m_ctx); }

void Sha256::add(const char* data, qint64 size)
{
    if (m_ok && size > 0)
        m_ok = EVP_DigestUpdate(m_ctx, data, static_cast<size_t>(size)) == 1;
}

QByteArray Sha256::result()
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_ctx, md, &length) != 1 || length != 32) {
        m_ok = false;
        return {};
    }
    m_ok = false; // finished: nothing more can be added
    return QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(length));
}

} // namespace dorv

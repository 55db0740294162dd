#pragma once
#include <QByteArray>

using EVP_MD_CTX = struct evp_md_ctx_st;

namespace dorv {

// SHA-256 of data given piece by piece.
class Sha256 final {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, qint64 size);
    // The 32 bytes of the hash, once; empty when the hash could not be computed (no memory).
    QByteArray result();

private:
    EVP_MD_CTX* m_ctx = nullptr;
    bool m_ok = false;
};

} // namespace dorv

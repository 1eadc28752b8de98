/*
 * Hashes bytes through OpenSSL's EVP interface: the constructor starts a context, add feeds it
 * piece by piece, hex ends it and the destructor frees it.
 */
#include "platform/sha256.h"

#include <QByteArray>

#include <openssl/evp.h>

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(context_, EVP_sha256(), nullptr);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context_);
}

void Sha256::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(context_, bytes.data(), size_t(bytes.size()));
}

QString Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    // fromRawData only wraps the local buffer; toHex makes the copy that outlives it.
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString Sha256::hexOf(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

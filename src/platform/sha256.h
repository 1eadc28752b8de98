#pragma once

#include <QByteArrayView>
#include <QString>

// SHA-256 through the system's cryptographic library, which uses the processor's hashing
// instructions: the model digest of a large project covers tens of megabytes on every open.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is used up.
    QString hex();

    static QString hexOf(QByteArrayView bytes);

private:
    struct evp_md_ctx_st* context_;
};

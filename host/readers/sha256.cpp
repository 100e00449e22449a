/*
 * Wraps a libcrypto digest context as a hash fed piece by piece. The constructor starts the
 * digest, update may run many times, and hex_digest closes it, after which the asserts forbid both
 * calls. file_sha256 drives one such object over a file in 64 KiB blocks, so a large file needs no
 * more memory than a small one.
 */
#include "host/readers/sha256.hpp"

#include "host/errors/errors.hpp"

#include <openssl/evp.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vek::host {

struct Sha256::Context {
    EVP_MD_CTX* md = nullptr;
    bool finished = false;
    // Also frees md when the Sha256 constructor throws, since context_ is by then a complete
    // member; a null md is accepted.
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    context_->md = EVP_MD_CTX_new();
    if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
        throw InputError("cannot start a SHA-256 digest (OpenSSL's libcrypto refused)");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(const char* bytes, std::size_t n) {
    assert(!context_->finished);
    EVP_DigestUpdate(context_->md, bytes, n);
}

std::string Sha256::hex_digest() {
    assert(!context_->finished);
    context_->finished = true;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xa7 becomes "a7".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string file_sha256(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        throw InputError("cannot read " + path + " to hash it: " + std::strerror(errno));
    }
    Sha256 digest;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        digest.update(buffer, n);
    }
    // fread returns 0 both at the end and on an error; without this check a partly read file would
    // get a hash.
    if (std::ferror(file.get())) {
        throw InputError("cannot read " + path + " to hash it: " + std::strerror(errno));
    }
    return digest.hex_digest();
}

} // namespace vek::host

// SHA-256 of bytes given piece by piece (OpenSSL's libcrypto), as 64 lower-case hex
// digits: the hashes of plug-in files and of instance contents in the records.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vek::host {

class Sha256 {
public:
    // Throws InputError when libcrypto refuses to start a digest.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const char* bytes, std::size_t n);
    // The digest of everything given; call once.
    std::string hex_digest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Takes a file path; returns the SHA-256 of its bytes. Throws InputError naming the file
// when it cannot be read.
std::string file_sha256(const std::string& path);

} // namespace vek::host

/*
 * Hashes a plug-in file's bytes with OpenSSL and words the result for people. version_text asks
 * locate_plugin for the default plug-in's path, and identify_plugin pairs that path with the
 * digest from file_sha256. An InputError from either step becomes part of the text, so the version
 * is still returned.
 */
#include "host/core/tool_identity.hpp"

#include "host/core/plugin_location.hpp"
#include "host/errors/errors.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vek::host {

const char* vek_version() {
    return VEK_VERSION; // set from project(VERSION) by host/CMakeLists.txt
}

std::string file_sha256(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        throw InputError("cannot read " + path + " to hash it: " + std::strerror(errno));
    }
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw InputError("cannot start a SHA-256 digest (OpenSSL's libcrypto refused)");
    }
    // The file is hashed in pieces of at most 64 KiB, so its size does not affect memory use.
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        EVP_DigestUpdate(context.get(), buffer, n);
    }
    // fread returns 0 at end of file and on an error alike; without this check, the hash of a
    // partial read would pass for the file's.
    if (std::ferror(file.get())) {
        throw InputError("cannot read " + path + " to hash it: " + std::strerror(errno));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    // High half first: byte 0x3f gives "3" then "f", so 32 bytes make 64 digits.
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

PluginIdentity identify_plugin(const std::string& path) {
    return {path, file_sha256(path)};
}

std::string version_text() {
    std::string text = std::string("vek ") + vek_version() + "\n";
    try {
        const PluginIdentity plugin = identify_plugin(locate_plugin(default_plugin_name));
        text += "plug-in " + plugin.path + "\nsha256  " + plugin.sha256;
    } catch (const InputError& e) {
        text += std::string("plug-in: ") + e.what();
    }
    return text;
}

} // namespace vek::host

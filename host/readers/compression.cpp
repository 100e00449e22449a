/*
 * Recognises four compressed formats by their leading bytes and puts zlib, liblzma, libbz2 and
 * libzstd behind one step interface. compression_of picks the format, make_decoder builds the
 * matching class, and step is then called repeatedly with the input not yet consumed and room for
 * output. A step reports the bytes taken and made, throws DecodeError for bad data, and may make
 * no progress without that being an error. After stream_end, restart prepares gzip, bzip2 and zstd
 * for a following stream, while xz runs through concatenated streams by itself.
 */
#include "host/readers/compression.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <climits>
#include <string>

namespace vek::host {

namespace {

// The libraries count their buffers in unsigned int (zlib, bzip2); steps stay below that.
unsigned int bounded(std::size_t n) {
    // A larger buffer is offered only in part; step's consumed count tells the caller what is left
    // to pass again.
    return n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n);
}

std::string mib(std::uint64_t bytes) {
    // Rounds up, so one byte shows as 1 MiB and 2^27 bytes as exactly 128 MiB.
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// 128 MiB: the most that zstd's levels make without --long, well inside the limit.
constexpr int zstd_window_log_max = 27;
// Keeps the zstd window under the shared limit: 2^27 is half of 2^28, while a log of 28 would
// already fail to compile.
static_assert((std::uint64_t{1} << zstd_window_log_max) < decoder_memory_limit);

class GzipDecoder final : public Decoder {
public:
    GzipDecoder() {
        // 16 + MAX_WBITS: a gzip wrapper only, so that a bare zlib stream is refused.
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) {
            throw DecodeError("cannot start the gzip decoder (out of memory)");
        }
    }
    ~GzipDecoder() override { inflateEnd(&z_); }

    DecodeStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size,
                    bool) override {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z_.avail_in = bounded(in_size);
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = bounded(out_size);
        const unsigned int in_before = z_.avail_in, out_before = z_.avail_out;
        const int status = inflate(&z_, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible with these buffers. Truncated input
        // looks the same, so it is for the caller to notice input that ends without stream_end.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            throw DecodeError(z_.msg != nullptr ? z_.msg : "data error", in_before - z_.avail_in);
        }
        return {in_before - z_.avail_in, out_before - z_.avail_out, status == Z_STREAM_END};
    }
    void restart() override { inflateReset(&z_); }
    bool skips_zero_padding() const override { return true; }

private:
    z_stream z_{};
};

class XzDecoder final : public Decoder {
public:
    XzDecoder() { start(); }
    ~XzDecoder() override { lzma_end(&s_); }

    // Once LZMA_FINISH has been given, liblzma expects the same action with exactly the input left
    // over, so after input_ends has been true the caller must pass the remaining bytes and keep it
    // true.
    DecodeStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size,
                    bool input_ends) override {
        s_.next_in = reinterpret_cast<const std::uint8_t*>(in);
        s_.avail_in = in_size;
        s_.next_out = reinterpret_cast<std::uint8_t*>(out);
        s_.avail_out = out_size;
        // Streams, and the zero padding between and after them, are taken by the decoder
        // itself (LZMA_CONCATENATED); it needs to be told where the input ends.
        const lzma_ret status = lzma_code(&s_, input_ends ? LZMA_FINISH : LZMA_RUN);
        const std::size_t consumed = in_size - s_.avail_in;
        // With LZMA_CONCATENATED, LZMA_STREAM_END comes only after the last stream and only under
        // LZMA_FINISH, so stream_end here stands for the end of the whole input.
        const DecodeStep done{consumed, out_size - s_.avail_out, status == LZMA_STREAM_END};
        switch (status) {
        case LZMA_OK:
        case LZMA_STREAM_END:
        case LZMA_BUF_ERROR: // no progress possible now; the caller sees it as such
            return done;
        case LZMA_MEMLIMIT_ERROR:
            // lzma_memusage gives what the header would need; the last argument sets over_limit,
            // which tells a refusal from damage.
            throw DecodeError("decoding it needs " + mib(lzma_memusage(&s_)) +
                                  " of memory (the dictionary its header asks for), more "
                                  "than the limit of " +
                                  mib(decoder_memory_limit) +
                                  "; compress it again with one of xz's presets (-0 to -9)",
                              consumed, true);
        case LZMA_MEM_ERROR:
            throw DecodeError("out of memory", consumed);
        case LZMA_FORMAT_ERROR:
            throw DecodeError("not an xz stream", consumed);
        case LZMA_OPTIONS_ERROR:
            throw DecodeError("unsupported xz options", consumed);
        case LZMA_DATA_ERROR:
            throw DecodeError("compressed data is corrupt (or its check does not match)", consumed);
        default:
            throw DecodeError("xz decoder error " + std::to_string(static_cast<int>(status)),
                              consumed);
        }
    }
    // Never needed: the one decoder runs through every concatenated stream.
    void restart() override {}

private:
    void start() {
        if (lzma_stream_decoder(&s_, decoder_memory_limit, LZMA_CONCATENATED) != LZMA_OK) {
            throw DecodeError("cannot start the xz decoder (out of memory)");
        }
    }
    lzma_stream s_ = LZMA_STREAM_INIT;
};

class Bzip2Decoder final : public Decoder {
public:
    Bzip2Decoder() { start(); }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&b_); }

    DecodeStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size,
                    bool) override {
        b_.next_in = const_cast<char*>(in);
        b_.avail_in = bounded(in_size);
        b_.next_out = out;
        b_.avail_out = bounded(out_size);
        const unsigned int in_before = b_.avail_in, out_before = b_.avail_out;
        const int status = BZ2_bzDecompress(&b_);
        const std::size_t consumed = in_before - b_.avail_in;
        switch (status) {
        // BZ_OK also covers a step that made no progress for want of input, so a truncated file
        // shows up as no bytes consumed and stream_end false.
        case BZ_OK:
        case BZ_STREAM_END:
            return {consumed, out_before - b_.avail_out, status == BZ_STREAM_END};
        case BZ_DATA_ERROR:
            throw DecodeError("compressed data is corrupt (or its CRC does not match)", consumed);
        case BZ_DATA_ERROR_MAGIC:
            throw DecodeError("not a bzip2 stream", consumed);
        case BZ_MEM_ERROR:
            throw DecodeError("out of memory", consumed);
        default:
            throw DecodeError("bzip2 decoder error " + std::to_string(status), consumed);
        }
    }
    bool skips_zero_padding() const override { return true; }
    void restart() override {
        // libbz2 has no reset call, so the state is freed and made anew. Clearing b_ in between
        // leaves no old state pointer behind if start throws, so the destructor has nothing to
        // free twice.
        BZ2_bzDecompressEnd(&b_);
        b_ = bz_stream{};
        start();
    }

private:
    void start() {
        // The zeros ask for no diagnostic output and for the faster algorithm, not the one that
        // uses less memory.
        if (BZ2_bzDecompressInit(&b_, 0, 0) != BZ_OK) {
            throw DecodeError("cannot start the bzip2 decoder (out of memory)");
        }
    }
    bz_stream b_{};
};

class ZstdDecoder final : public Decoder {
public:
    ZstdDecoder() : ctx_(ZSTD_createDCtx()) {
        if (ctx_ == nullptr) {
            throw DecodeError("cannot start the zstd decoder (out of memory)");
        }
        // The window (the decoder's buffer) is what a frame's header asks for; the
        // library's default bound is said here, so that it is this reader's in every
        // version of the library.
        ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, zstd_window_log_max);
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(ctx_); }

    DecodeStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size,
                    bool) override {
        ZSTD_inBuffer input{in, in_size, 0};
        ZSTD_outBuffer output{out, out_size, 0};
        const std::size_t status = ZSTD_decompressStream(ctx_, &output, &input);
        if (ZSTD_isError(status)) {
            if (ZSTD_getErrorCode(status) == ZSTD_error_frameParameter_windowTooLarge) {
                throw DecodeError("its frame asks for a window larger than the limit of " +
                                      mib(std::uint64_t{1} << zstd_window_log_max) +
                                      " (a file made with --long=28 or more); compress it "
                                      "again without --long",
                                  input.pos, true);
            }
            throw DecodeError(ZSTD_getErrorName(status), input.pos);
        }
        // Zero means a frame is fully decoded and flushed; other values that are not errors are
        // only a hint about the next input size.
        return {input.pos, output.pos, status == 0};
    }
    // Only the session is reset, so the window limit set in the constructor stays in force for the
    // next frame.
    void restart() override { ZSTD_DCtx_reset(ctx_, ZSTD_reset_session_only); }

private:
    ZSTD_DCtx* ctx_;
};

} // namespace

Compression compression_of(std::string_view b) {
    const auto at = [&](std::size_t i) {
        // Past the end this yields -1, which no byte equals, so short text is never misread: five
        // bytes of the xz mark fail at(5) == 0. The unsigned cast matters too, since 0x8b in a
        // signed char would be -117 and never match.
        return i < b.size() ? static_cast<unsigned char>(b[i]) : -1;
    };
    if (at(0) == 0x1f && at(1) == 0x8b) {
        return Compression::gzip;
    }
    if (at(0) == 0xfd && at(1) == '7' && at(2) == 'z' && at(3) == 'X' && at(4) == 'Z' &&
        at(5) == 0) {
        return Compression::xz;
    }
    // The fourth byte is the block size digit, so BZh9 matches and BZh0 does not.
    if (at(0) == 'B' && at(1) == 'Z' && at(2) == 'h' && at(3) >= '1' && at(3) <= '9') {
        return Compression::bzip2;
    }
    if (at(0) == 0x28 && at(1) == 0xb5 && at(2) == 0x2f && at(3) == 0xfd) {
        return Compression::zstd;
    }
    return Compression::none;
}

const char* compression_name(Compression compression) {
    switch (compression) {
    case Compression::gzip:
        return "gzip";
    case Compression::xz:
        return "xz";
    case Compression::bzip2:
        return "bzip2";
    case Compression::zstd:
        return "zstd";
    case Compression::none:
        break;
    }
    return "plain";
}

std::unique_ptr<Decoder> make_decoder(Compression compression) {
    switch (compression) {
    case Compression::gzip:
        return std::make_unique<GzipDecoder>();
    case Compression::xz:
        return std::make_unique<XzDecoder>();
    case Compression::bzip2:
        return std::make_unique<Bzip2Decoder>();
    case Compression::zstd:
        return std::make_unique<ZstdDecoder>();
    case Compression::none:
        break;
    }
    // Plain input has no decoder: the caller gets null and must not call step on it.
    return nullptr;
}

} // namespace vek::host

#include "ParallelDeflate.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace dorv {

namespace {

// The longest distance deflate looks back: a block needs no more of the one before it.
constexpr std::int64_t Window = 32 * 1024;

// Reads exactly size bytes at offset; false with errno set when the file cannot give them.
bool readAt(int fd, char* buf, std::int64_t size, std::int64_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, buf, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO; // the file became shorter than it was a moment ago
            return false;
        }
        buf += got;
        size -= got;
        offset += got;
    }
    return true;
}

} // namespace

int ParallelDeflate::threadsFor(std::int64_t size)
{
    const std::int64_t blocks = std::max<std::int64_t>(1, (size + BlockSize - 1) / BlockSize);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<int>(std::min<std::int64_t>(cores, blocks));
}

ParallelDeflate::ParallelDeflate(int fd, std::int64_t size, int level)
    : m_fd(fd), m_size(size), m_level(level), m_blocks(std::max<std::int64_t>(1, (size + BlockSize - 1) / BlockSize))
{
    const int threads = threadsFor(size);
    // Each worker has one block in hand and one done ahead of the reader.
    m_ahead = 2 * threads;
    m_crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    m_threads.reserve(static_cast<size_t>(threads));
    try {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (...) {
        stop(); // those already started end before the failure is passed on
        throw;
    }
}

ParallelDeflate::~ParallelDeflate() { stop(); }

void ParallelDeflate::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
    m_threads.clear();
}

void ParallelDeflate::fail(int error)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_failed) {
            m_failed = true;
            m_systemError = error;
        }
    }
    m_changed.notify_all();
}

void ParallelDeflate::work()
{
    // An exception must not end a thread (and the program with it): the reader is told instead.
    try {
        deflateBlocks();
    } catch (...) {
        fail(ENOMEM);
    }
}

void ParallelDeflate::deflateBlocks()
{
    // The deflater's state is large: it lives on the heap, once per thread.
    auto stream = std::make_unique<isal_zstream>();
    std::vector<std::uint8_t> levelBuffer(m_level == 3   ? ISAL_DEF_LVL3_DEFAULT
                                          : m_level == 2 ? ISAL_DEF_LVL2_DEFAULT
                                                         : ISAL_DEF_LVL1_DEFAULT);
    std::vector<char> input;
    for (;;) {
        std::int64_t index = 0;
        Block* block = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock,
                           [this] { return m_stop || m_failed || m_next >= m_blocks || m_next < m_reading + m_ahead; });
            if (m_stop || m_failed || m_next >= m_blocks)
                break;
            index = m_next++;
            m_window.emplace_back();
            block = &m_window.back(); // a deque keeps it in place while others are added
        }
        errno = 0;
        const bool ok = deflateBlock(index, block, input, stream.get(), levelBuffer);
        {
            std::lock_guard lock(m_mutex);
            block->done = ok;
        }
        if (!ok) {
            fail(errno != 0 ? errno : ENOMEM);
            break;
        }
        m_changed.notify_all();
    }
}

bool ParallelDeflate::deflateBlock(std::int64_t index, Block* out, std::vector<char>& input, isal_zstream* stream,
                                   std::vector<std::uint8_t>& levelBuffer)
{
    const std::int64_t start = index * BlockSize;
    const std::int64_t size = std::min(BlockSize, m_size - start);
    const std::int64_t dictionary = std::min(Window, start);
    input.resize(static_cast<size_t>(dictionary + size));
    if (!readAt(m_fd, input.data(), dictionary + size, start - dictionary))
        return false;
    errno = 0;
    // Raw deflate (no gzip or zlib wrapping): the archive's entry holds the bare stream.
    isal_deflate_init(stream);
    stream->level = static_cast<std::uint32_t>(m_level);
    stream->level_buf = levelBuffer.data();
    stream->level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    if (dictionary > 0
        && isal_deflate_set_dict(stream, reinterpret_cast<std::uint8_t*>(input.data()),
                                 static_cast<std::uint32_t>(dictionary))
               != COMP_OK)
        return false;
    const bool last = index == m_blocks - 1;
    stream->end_of_stream = last ? 1 : 0;
    stream->flush = last ? NO_FLUSH : SYNC_FLUSH;
    stream->next_in = reinterpret_cast<std::uint8_t*>(input.data() + dictionary);
    stream->avail_in = static_cast<std::uint32_t>(size);
    // Data that does not deflate is stored, a few bytes a block more than it is.
    out->data.resize(static_cast<size_t>(size + size / 16 + 4096));
    std::int64_t used = 0;
    for (;;) {
        stream->next_out = reinterpret_cast<std::uint8_t*>(out->data.data() + used);
        stream->avail_out = static_cast<std::uint32_t>(static_cast<std::int64_t>(out->data.size()) - used);
        if (isal_deflate(stream) != COMP_OK)
            return false;
        used = static_cast<std::int64_t>(out->data.size()) - stream->avail_out;
        const int state = stream->internal_state.state;
        if (stream->avail_in == 0 && stream->avail_out > 0 && state == (last ? ZSTATE_END : ZSTATE_NEW_HDR))
            break;
        if (stream->avail_out > 0)
            return false; // stopped short with room left: a state this code does not know
        out->data.resize(out->data.size() * 2);
    }
    out->data.resize(static_cast<size_t>(used));
    out->crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(input.data() + dictionary), static_cast<uInt>(size)));
    out->size = size;
    return true;
}

std::int64_t ParallelDeflate::read(char* buf, std::int64_t max)
{
    std::int64_t given = 0;
    while (given < max) {
        std::unique_lock lock(m_mutex);
        if (m_reading >= m_blocks) {
            m_finished = true;
            break;
        }
        m_changed.wait(lock, [this] { return m_failed || (!m_window.empty() && m_window.front().done); });
        if (m_failed)
            return -1;
        Block& b = m_window.front();
        const std::int64_t n = std::min(max - given, static_cast<std::int64_t>(b.data.size()) - m_offset);
        std::memcpy(buf + given, b.data.data() + m_offset, static_cast<size_t>(n));
        given += n;
        m_offset += n;
        if (m_offset == static_cast<std::int64_t>(b.data.size())) {
            m_crc = static_cast<std::uint32_t>(crc32_combine(m_crc, b.crc, static_cast<z_off_t>(b.size)));
            m_compressed += b.data.size();
            m_window.pop_front();
            m_offset = 0;
            ++m_reading;
            lock.unlock();
            m_changed.notify_all();
        }
    }
    return given;
}

} // namespace dorv

#pragma once
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct isal_zstream;

namespace dorv {

// Deflates a file on every core into one raw deflate stream, read in order by one reader, with
// Intel's ISA-L deflater (several times as fast as zlib's, for files a little smaller than zlib's
// fastest level makes at its level 3).
// The file is cut into blocks deflated each on its own with the last 32 KB before it as the
// dictionary, every block but the last ended by a sync flush (so that it ends on a byte and
// leaves the stream open) and the last by the stream's end: joined, they are the one valid
// stream any inflater reads, and lose almost nothing to deflating the file whole. The blocks'
// checksums are joined the same way. Only a few blocks are ever held at once.
class ParallelDeflate final {
public:
    // Blocks of this size: big enough that each flush costs nothing, small enough that both
    // cores have work until the end.
    static constexpr std::int64_t BlockSize = 1024 * 1024;

    // Reads the file through fd (of a regular file of the given size), which stays its caller's;
    // level is ISA-L's, 1 to 3.
    ParallelDeflate(int fd, std::int64_t size, int level);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // The next bytes of the stream into buf, waiting for them if need be: the number given, 0 at
    // the end of the stream, -1 after a failure (see error()).
    std::int64_t read(char* buf, std::int64_t max);
    // Stops the work early (nothing more is read).
    void stop();

    bool finished() const { return m_finished; }
    // Of the file's bytes, once the stream has been read to its end.
    std::uint32_t crc() const { return m_crc; }
    std::uint64_t compressedSize() const { return m_compressed; }
    // What failed: the reading of the file (an errno) or the deflating (no memory).
    int systemError() const { return m_systemError; }

    // How many threads deflate a file of this size on this machine.
    static int threadsFor(std::int64_t size);

private:
    struct Block {
        bool done = false;
        std::vector<char> data;
        std::uint32_t crc = 0;
        std::int64_t size = 0; // of the file's bytes it holds
    };
    void work();
    void deflateBlocks();
    bool deflateBlock(std::int64_t index, Block* out, std::vector<char>& input, isal_zstream* stream,
                      std::vector<std::uint8_t>& levelBuffer);
    void fail(int error);

    int m_fd;
    std::int64_t m_size;
    int m_level;
    std::int64_t m_blocks;
    std::int64_t m_ahead; // blocks done or in work beyond the one being read

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_window; // from m_reading on
    std::int64_t m_reading = 0; // the block being read out
    std::int64_t m_next = 0;    // the next block a worker takes
    std::int64_t m_offset = 0;  // read out of m_window.front()
    bool m_stop = false;
    int m_systemError = 0;
    bool m_failed = false;
    bool m_finished = false;
    std::uint32_t m_crc = 0;
    std::uint64_t m_compressed = 0;
    std::vector<std::thread> m_threads;
};

} // namespace dorv

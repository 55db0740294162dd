/*
 * Tests ZipArchive's pack, list, unpack, unpackData and passwordOpens against archives made by
 * libzip, written byte by byte, or patched in place, and checks the saved files with the outside
 * readers 7z and unzip when they are installed. Helpers in the anonymous namespace write archives
 * with exactly chosen password bytes, read every entry back through libzip, and read or overwrite
 * little-endian header fields. Each test slot works inside QTemporaryDir folders and checks the
 * returned count or -1, the error text, and that no temporary or half-written file is left. Two
 * slots narrow the writable size with a scoped DiskLimit, and one installs a hook through
 * ZipArchive::setTestHook that must be cleared before other slots run.
 */
#include "util/FileUtil.h"
#include "util/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <csignal>
#include <stdexcept>

#include <sys/resource.h>

#include "support/DiskLimit.h"
#include "support/Files.h"

using namespace dorv;

namespace {

// Every entry of folder, hidden and system ones included but not "." and "..", sorted by name;
// comparing it to an exact list proves that no temporary or partial file was left behind.
QStringList everything(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// An archive made with libzip itself, encrypted with exactly the given password bytes (the
// traditional way unless another method is given).
bool makeArchive(const QString& path, const QList<QPair<QString, QByteArray>>& files, const QByteArray& password,
                 zip_uint16_t method = ZIP_EM_TRAD_PKWARE)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    for (const auto& [name, data] : files) {
        // The buffer is not copied or freed by libzip (last argument 0) and is read only when
        // zip_close writes the archive, so files must stay alive until then, which the caller's
        // list does.
        zip_source_t* s = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        const QByteArray n = name.toUtf8();
        // A null source gives -1 here, so the failure branch below handles it together with a
        // failed add.
        const zip_int64_t idx = s ? zip_file_add(z, n.constData(), s, ZIP_FL_ENC_UTF_8) : -1;
        // Every entry is deflated at level 1; encryption is set only for a non-empty password, so
        // an empty one gives unencrypted entries.
        if (idx < 0 || zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1) != 0
            || (!password.isEmpty()
                && zip_file_set_encryption(z, static_cast<zip_uint64_t>(idx), method, password.constData()) != 0)) {
            // zip_discard frees the handle without writing the archive.
            zip_discard(z);
            return false;
        }
    }
    // A failed zip_close leaves the handle open, so it still has to be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
    return true;
}

// Every entry of the archive read with libzip and exactly these password bytes; false when any
// fails its password check or checksum.
bool readArchive(const QString& path, const QByteArray& password, QMap<QString, QByteArray>* out)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return false;
    bool ok = true;
    // ok is part of the loop condition, so reading stops at the first entry that fails.
    for (zip_int64_t i = 0; ok && i < zip_get_num_entries(z, 0); ++i) {
        // An empty password is passed as nullptr, so an unencrypted archive is opened without any
        // password.
        zip_file_t* f = zip_fopen_index_encrypted(z, static_cast<zip_uint64_t>(i), 0,
                                                  password.isEmpty() ? nullptr : password.constData());
        ok = f != nullptr;
        QByteArray data;
        char buf[8192];
        zip_int64_t got = 0;
        // zip_fread returns -1 on a read error, which is where libzip reports a bad password or
        // checksum; only a final 0 means the entry ended cleanly.
        while (ok && (got = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, static_cast<qsizetype>(got));
        ok = ok && got == 0;
        // f is null when the entry could not be opened; its name is still recorded below with
        // empty data, but the false result tells callers not to rely on out.
        if (f)
            zip_fclose(f);
        (*out)[QString::fromUtf8(zip_get_name(z, static_cast<zip_uint64_t>(i), 0))] = data;
    }
    // The archive was opened read-only, so it is discarded rather than closed.
    zip_discard(z);
    return ok;
}

// The encryption method of every entry, as libzip reads the archive's directory.
QList<zip_uint16_t> methodsIn(const QString& path)
{
    QList<zip_uint16_t> out;
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // 0xFFFF marks an entry whose stat failed, so it never equals ZIP_EM_NONE or
        // ZIP_EM_AES_256 in a comparison.
        out << (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0 ? st.encryption_method : 0xFFFF);
    }
    zip_discard(z);
    return out;
}

// 7-Zip, a reader that is not ours, extracting the archive into folder; its exit code.
int sevenZip(const QString& archive, const QString& folder, const QString& password)
{
    QProcess p;
    // "x" extracts with folder paths, -y answers every question with yes, -bd turns off the
    // progress indicator; -p and -o are joined to their values as 7z expects.
    p.start("7z", {"x", "-y", "-bd", "-p" + password, "-o" + folder, archive});
    p.closeWriteChannel(); // a password it still wants is never typed
    // A run longer than 60 seconds or a crash gives -1, so only a normal exit code of 0 counts as
    // success.
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Writes the low bytes of value at at, least significant first, over bytes already there; for
// example 0x1234 with bytes 2 puts 0x34 then 0x12, and at plus bytes must not pass the end of
// data.
void putLe(QByteArray& data, qsizetype at, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        data[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads from the last byte down, shifting the earlier value up each time, so bytes 0x34 0x12 give
// 0x1234.
quint64 getLe(const QByteArray& data, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<quint8>(data[at + i]);
    return v;
}

// Grows data by bytes and fills the new tail with putLe.
void appendLe(QByteArray& data, quint64 value, int bytes)
{
    const qsizetype at = data.size();
    data.resize(at + bytes);
    putLe(data, at, value, bytes);
}

// Bitwise CRC-32 as ZIP headers carry it: start from all ones, fold in each byte low bit first,
// invert at the end. 0u - (c & 1u) is all ones only when the low bit is set, so the polynomial is
// XORed in just then, without a branch.
quint32 crc32Of(const QByteArray& data)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= static_cast<quint8>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A stored (uncompressed) archive written byte by byte, so that an entry can declare any size in
// its ZIP64 fields whatever data it really holds.
QByteArray storedArchive(const QList<std::tuple<QByteArray, QByteArray, quint64>>& entries)
{
    // out collects each local header followed by its data; central collects the matching directory
    // records, which are appended after the last entry.
    QByteArray out, central;
    for (const auto& [name, data, declared] : entries) {
        // Taken before the local header is written, so the directory record points at that header.
        const quint64 offset = static_cast<quint64>(out.size());
        const quint32 crc = crc32Of(data);
        // One lambda writes both header kinds; the directory record adds the made-by field and,
        // after the extra-field length, the comment, disk, attribute and offset fields.
        auto header = [&](QByteArray& h, bool local) {
            appendLe(h, local ? 0x04034b50 : 0x02014b50, 4);
            if (!local)
                appendLe(h, 45, 2); // made by
            appendLe(h, 45, 2);     // needed: ZIP64
            appendLe(h, 0, 2);      // flags
            appendLe(h, 0, 2);      // stored
            appendLe(h, 0, 2);      // time
            appendLe(h, 0x21, 2);   // 1 January 1980
            appendLe(h, crc, 4);
            // Both 32-bit sizes are all ones, which tells readers to take the sizes from the ZIP64
            // extra field below.
            appendLe(h, 0xFFFFFFFF, 4); // sizes in the ZIP64 field
            appendLe(h, 0xFFFFFFFF, 4);
            appendLe(h, static_cast<quint64>(name.size()), 2);
            // Extra field length: a 4-byte id and size header plus 16 bytes of data.
            appendLe(h, 20, 2);
            if (!local) {
                appendLe(h, 0, 2); // comment
                appendLe(h, 0, 2); // disk
                appendLe(h, 0, 2); // internal attributes
                appendLe(h, 0, 4); // external attributes
                // The offset has only 4 bytes here, so the archives built this way stay small.
                appendLe(h, offset, 4);
            }
            h += name;
            // ZIP64 extra field: the uncompressed size, which is the declared one, then the
            // compressed size, which is the real byte count; as entries are stored, readers still
            // find the next header from the true length.
            appendLe(h, 0x0001, 2);
            appendLe(h, 16, 2);
            appendLe(h, declared, 8);
            appendLe(h, static_cast<quint64>(data.size()), 8);
        };
        header(out, true);
        out += data;
        header(central, false);
    }
    const quint64 centralAt = static_cast<quint64>(out.size());
    out += central;
    // End of central directory record: the two disk numbers as one 4-byte zero, the entry count on
    // this disk and in total, the directory size and offset, and a zero comment length.
    appendLe(out, 0x06054b50, 4);
    appendLe(out, 0, 4);
    appendLe(out, static_cast<quint64>(entries.size()), 2);
    appendLe(out, static_cast<quint64>(entries.size()), 2);
    appendLe(out, static_cast<quint64>(central.size()), 4);
    appendLe(out, centralAt, 4);
    appendLe(out, 0, 2);
    return out;
}

// Deterministic test data: a fixed seed gives the same bytes on every call, so two calls with
// different sizes share a prefix.
QByteArray sampleData(qsizetype size)
{
    // Half random, half repeated: the deflater has both kinds of work.
    QRandomGenerator gen(20260229);
    QByteArray data;
    data.reserve(size);
    while (data.size() < size) {
        // Blocks of 4096 bytes alternate: even blocks are 1024 random 32-bit words, odd blocks
        // repeat one letter chosen by the position; for example bytes 4096 to 8191 are all 'a' +
        // 4096 % 26.
        if ((data.size() / 4096) % 2)
            data += QByteArray(4096, static_cast<char>('a' + data.size() % 26));
        else
            for (int i = 0; i < 1024; ++i) {
                const quint32 v = gen.generate();
                data.append(reinterpret_cast<const char*>(&v), 4);
            }
    }
    // The last block may overshoot, so it is cut back to exactly size; a size of 0 gives an empty
    // array.
    data.resize(size);
    return data;
}

} // namespace

// Test cases of ZipArchive; each slot with a _data companion runs once per row added there.
class TestZip : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("stored"); // the bytes the archive must be encrypted with
        // With no password the archive must hold no encryption at all, which the empty byte array
        // also marks.
        QTest::addRow("no password") << QString() << QByteArray();
        QTest::addRow("Latin password") << "pass" << QByteArray("pass");
        QTest::addRow("Cyrillic password") << "секрет" << QByteArray("\xF1\xE5\xEA\xF0\xE5\xF2");
        QTest::addRow("Ё and №") << "Ёж№1"
                                 << QByteArray("\xA8\xE6\xB9"
                                               "1");
    }
    void roundTrip()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, stored);
        QTemporaryDir work, out, files;
        // An empty file and one a little over 3 MB sit among them, so both the zero-length and the
        // many-block cases are packed.
        const QMap<QString, QByteArray> packed = {
            {"Dorvana.db", sampleData(3 * 1024 * 1024 + 17)},
            {"empty", QByteArray()},
            {"notes.txt", QString("Сумма: 100,50 ₽").toUtf8()},
        };
        for (auto it = packed.begin(); it != packed.end(); ++it)
            writeFile(work.filePath(it.key()), it.value());
        // These names are expected to be left out by pack, which is why it must still report 3.
        for (const char* skipped : {"x.lck", "s.ini", "Dorvana.db-journal"})
            writeFile(work.filePath(skipped), "not packed");
        const QString archive = files.filePath("home.den");
        QString error;
        // pack returns how many files it put in the archive, or -1 with error set.
        QCOMPARE(ZipArchive::pack(work.path(), archive, password, &error), 3);
        QCOMPARE(everything(files.path()), QStringList{"home.den"}); // no temporary file left

        QList<ZipArchive::Entry> entries;
        QVERIFY2(ZipArchive::list(archive, &entries, &error), qPrintable(error));
        QCOMPARE(entries.size(), 3);
        for (const auto& e : entries)
            QCOMPARE(e.encrypted, !password.isEmpty());

        QList<int> bad;
        // The callback receives the index of each entry that cannot be opened; an empty list means
        // all three passed.
        QCOMPARE(ZipArchive::unpack(
                     archive, out.path(), password, [&](int i) { bad << i; }, &error),
                 3);
        QVERIFY(bad.isEmpty());
        QCOMPARE(everything(out.path()).size(), 3);
        for (auto it = packed.begin(); it != packed.end(); ++it)
            QVERIFY2(readFile(out.filePath(it.key())) == it.value(), qPrintable(it.key()));

        // Any other reader decrypts it with the Windows-1251 bytes, and not with the UTF-8 ones.
        QMap<QString, QByteArray> raw;
        // libzip, with no knowledge of ZipArchive, must decrypt every entry with the expected
        // bytes and get the packed data back.
        QVERIFY(readArchive(archive, stored, &raw));
        QCOMPARE(raw, packed);
        // Rows whose UTF-8 bytes equal the stored ones (no password, a Latin one) are skipped, as
        // the negative check would repeat the positive one.
        if (password.toUtf8() != stored) {
            QMap<QString, QByteArray> ignored;
            QVERIFY(!readArchive(archive, password.toUtf8(), &ignored));
        }
        // With a password, every entry is AES-256, which 7-Zip and other AES-capable tools read.
        QCOMPARE(methodsIn(archive), QList<zip_uint16_t>(3, password.isEmpty() ? ZIP_EM_NONE : ZIP_EM_AES_256));
        // Info-ZIP's unzip 6.0 reads only what has no password.
        if (!password.isEmpty() || QStandardPaths::findExecutable("unzip").isEmpty())
            return;
        QProcess unzip;
        // -qq keeps unzip silent and -d names the folder to extract into.
        unzip.start("unzip", {"-qq", archive, "-d", files.filePath("unzipped")});
        QVERIFY(unzip.waitForFinished(60000));
        QCOMPARE(unzip.exitCode(), 0);
        for (auto it = packed.begin(); it != packed.end(); ++it)
            QVERIFY2(readFile(files.filePath("unzipped/" + it.key())) == it.value(), qPrintable(it.key()));
    }

    // A reader that is not ours opens a data file with its password, and without it gets nothing.
    void passwordedFileOpensInSevenZip_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("opens");
        QTest::addRow("the password") << "Pass-1234" << true;
        QTest::addRow("a wrong one") << "Pass-1235" << false;
        QTest::addRow("none") << QString() << false;
    }
    // The archive is always packed with the same password; each row hands 7z a different one and
    // says whether it should open.
    void passwordedFileOpensInSevenZip()
    {
        QFETCH(QString, given);
        QFETCH(bool, opens);
        // Skipped, not failed, where 7z is not installed.
        if (QStandardPaths::findExecutable("7z").isEmpty())
            QSKIP("7z (Debian p7zip-full) is not installed");
        QTemporaryDir work, files;
        const QByteArray db = sampleData(300000);
        writeFile(work.filePath("Dorvana.db"), db);
        writeFile(work.filePath("notes.txt"), "заметки");
        const QString archive = files.filePath("home.den");
        QString error;
        QCOMPARE(ZipArchive::pack(work.path(), archive, "Pass-1234", &error), 2);
        const QString out = files.filePath("7z");
        // 7z exits with 0 only when it extracted everything.
        QCOMPARE(sevenZip(archive, out, given) == 0, opens);
        if (opens) {
            QCOMPARE(readFile(out + "/Dorvana.db"), db);
            QCOMPARE(readFile(out + "/notes.txt"), QByteArray("заметки"));
        } else {
            // 7-Zip may leave a file it began, but never with the data in it.
            QVERIFY(readFile(out + "/Dorvana.db") != db);
        }
    }

    // Each of the four cases is added for both encryption methods, eight rows in all; made is the
    // password bytes libzip encrypts with, given is what the user types.
    void passwordBytes_data()
    {
        QTest::addColumn<QByteArray>("made"); // the bytes the archive was encrypted with
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("opens");
        const QByteArray cp1251("\xEF\xE0\xF0\xEE\xEB\xFC");
        for (const int method : {ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256}) {
            const char* how = method == ZIP_EM_AES_256 ? "AES-256" : "traditional";
            QTest::addRow("%s, Windows-1251 bytes", how) << cp1251 << method << "пароль" << true;
            QTest::addRow("%s, UTF-8 bytes of earlier versions", how)
                << QString("пароль").toUtf8() << method << "пароль" << true;
            QTest::addRow("%s, wrong password", how) << cp1251 << method << "другой" << false;
            QTest::addRow("%s, no password given", how) << cp1251 << method << QString() << false;
        }
    }
    // Archives written by libzip with either password byte form must open through ZipArchive when
    // the matching password is typed.
    void passwordBytes()
    {
        QFETCH(QByteArray, made);
        QFETCH(int, method);
        QFETCH(QString, given);
        QFETCH(bool, opens);
        QTemporaryDir files, out;
        const QString archive = files.filePath("old.den");
        QVERIFY(makeArchive(archive, {{"a.db", "first"}, {"b.db", sampleData(200000)}}, made,
                            static_cast<zip_uint16_t>(method)));
        // A file already in the folder shows that a failed unpack leaves it untouched.
        writeFile(out.filePath("a.db"), "left as it was");
        QList<int> bad;
        QString error;
        QCOMPARE(ZipArchive::unpack(
                     archive, out.path(), given, [&](int i) { bad << i; }, &error),
                 opens ? 2 : 0);
        // With a wrong or missing password both entries are reported through the callback, in
        // order, and unpack returns 0, not -1.
        QCOMPARE(bad, opens ? QList<int>() : QList<int>({0, 1}));
        QCOMPARE(readFile(out.filePath("a.db")), opens ? QByteArray("first") : QByteArray("left as it was"));
        QCOMPARE(QFileInfo::exists(out.filePath("b.db")), opens);
        // Only the file that was there before remains; a.db and b.db from the archive were not
        // left half written.
        QCOMPARE(everything(out.path()).size(), opens ? 2 : 1); // nothing half written stays
    }

    // Saving to a symbolic link must write the archive into the file it points to and leave the
    // link itself in place.
    void packThroughALinkKeepsTheLink()
    {
        QTemporaryDir work, files;
        writeFile(work.filePath("a.db"), "data");
        const QString real = files.filePath("real.den"), link = files.filePath("home.den");
        writeFile(real, "old");
        QVERIFY(QFile::link(real, link));
        QString error;
        QCOMPARE(ZipArchive::pack(work.path(), link, {}, &error), 1);
        QVERIFY(QFileInfo(link).isSymLink());
        QList<ZipArchive::Entry> entries;
        // real.den held the text "old" before, so listing it proves the new archive went there.
        QVERIFY2(ZipArchive::list(real, &entries, &error), qPrintable(error));
        QCOMPARE(everything(files.path()), QStringList({"home.den", "real.den"}));
    }

    // A password with a character the archive's password encoding cannot hold is refused before
    // any file is created, and the error names that character.
    void passwordOutsideCodePageIsRefused()
    {
        QTemporaryDir work, files;
        writeFile(work.filePath("a.db"), "data");
        QString error;
        QCOMPARE(ZipArchive::pack(work.path(), files.filePath("home.den"), "пароль王", &error), -1);
        QVERIFY(error.contains("王"));
        QVERIFY(everything(files.path()).isEmpty());
    }

    void fullDiskOnSaveKeepsTheOldArchive_data()
    {
        QTest::addColumn<int>("limit"); // bytes that fit; -1: all of the new archive but its last byte
        QTest::addRow("not a byte fits") << 0;
        QTest::addRow("the first header fits") << 40;
        QTest::addRow("all but the last byte fits") << -1;
    }
    // An old archive must survive a save that runs out of space at any point, and the error must
    // name the archive and say the disk is full.
    void fullDiskOnSaveKeepsTheOldArchive()
    {
        QFETCH(int, limit);
        QTemporaryDir work, files;
        writeFile(work.filePath("a.db"), sampleData(300000));
        const QString archive = files.filePath("home.den");
        QString error;
        // The first save has no limit and produces the archive that must be kept.
        QCOMPARE(ZipArchive::pack(work.path(), archive, "секрет", &error), 1);
        const QByteArray before = readFile(archive);
        QVERIFY(before.size() > 1000);

        // A folder so small that the whole new archive fits any write buffer: a write that fails
        // only when the buffer is flushed on close must still be seen.
        QTemporaryDir small, elsewhere;
        writeFile(small.filePath("a.db"), "новое");
        if (limit < 0) {
            // A trial save into another folder measures the new archive, so the limit is its size
            // minus one and only the final byte fails.
            QCOMPARE(ZipArchive::pack(small.path(), elsewhere.filePath("size.den"), "секрет", &error), 1);
            limit = static_cast<int>(QFileInfo(elsewhere.filePath("size.den")).size()) - 1;
        }
        int result = 0;
        {
            // The limit is scoped to this block so that reading the files back below is not
            // limited.
            DiskLimit full(static_cast<rlim_t>(limit));
            QVERIFY(full.set());
            result = ZipArchive::pack(small.path(), archive, "секрет", &error);
        }
        // pack returns -1 and the old archive's bytes are unchanged, with no temporary file beside
        // it.
        QCOMPARE(result, -1);
        QVERIFY2(error.contains("Недостаточно места на диске"), qPrintable(error));
        QVERIFY2(error.contains(archive), qPrintable(error));
        QVERIFY(readFile(archive) == before);
        QCOMPARE(everything(files.path()), QStringList{"home.den"});
    }

    // An entry that inflates past its declared size must be stopped at that size, before the disk
    // limit is hit.
    void sizeBombStopsAtTheDeclaredSize()
    {
        // 4 MB of zeros deflate to a few kilobytes; the archive is then made to declare 90 KB.
        QTemporaryDir files, out;
        const QString archive = files.filePath("bomb.den");
        // Unencrypted, so the header fields can be patched directly.
        QVERIFY(makeArchive(archive, {{"big.db", QByteArray(4 * 1024 * 1024, '\0')}}, {}));
        QByteArray bytes = readFile(archive);
        constexpr quint64 Declared = 90 * 1024;
        QVERIFY(bytes.startsWith("PK\x03\x04"));
        // Offset 22 of the local header is its 32-bit uncompressed size.
        putLe(bytes, 22, Declared, 4);
        // The last end-of-central-directory signature; 16 bytes into that record is the offset of
        // the directory.
        const qsizetype end = bytes.lastIndexOf("PK\x05\x06");
        QVERIFY(end > 0);
        const auto central = static_cast<qsizetype>(getLe(bytes, end + 16, 4));
        QVERIFY(bytes.mid(central, 4) == "PK\x01\x02");
        // Offset 24 of the directory record is its uncompressed size, so both headers now claim
        // the same 90 KB.
        putLe(bytes, central + 24, Declared, 4);
        writeFile(archive, bytes);

        QList<ZipArchive::Entry> entries;
        QString error;
        // Listing still succeeds: the patched sizes alone do not make the archive unreadable.
        QVERIFY2(ZipArchive::list(archive, &entries, &error), qPrintable(error));
        int result = 0;
        {
            // Writing a byte past the declared size would fail as a full disk and say so.
            DiskLimit limit(Declared);
            QVERIFY(limit.set());
            // No password and no callback are given.
            result = ZipArchive::unpack(archive, out.path(), {}, {}, &error);
        }
        QCOMPARE(result, -1);
        QVERIFY2(error.contains(archive), qPrintable(error));
        // The failure must be reported as damage to the archive, not as a full disk, which shows
        // the unpacker stopped itself.
        QVERIFY2(!error.contains("Недостаточно места"), qPrintable(error));
        QVERIFY(everything(out.path()).isEmpty());
    }

    // Declared sizes larger than the disk can hold must be refused before any entry is written,
    // even one that is honest.
    void moreThanTheDiskHoldsIsRefusedBeforeWriting()
    {
        QTemporaryDir files, out;
        const QString archive = files.filePath("huge.den");
        // A true small entry first, then one declaring four exabytes.
        writeFile(archive, storedArchive({{"a.db", "small", 5}, {"b.db", "tiny", static_cast<quint64>(1) << 62}}));
        QString error;
        // a.db is valid, yet nothing is written because the total declared size is checked first.
        QCOMPARE(ZipArchive::unpack(archive, out.path(), {}, {}, &error), -1);
        QVERIFY2(error.contains("Недостаточно места на диске"), qPrintable(error));
        QVERIFY2(error.contains(archive), qPrintable(error));
        QVERIFY(everything(out.path()).isEmpty());
        // The same layout with honest sizes unpacks: the refusal came from the sizes alone.
        writeFile(archive, storedArchive({{"a.db", "small", 5}, {"b.db", "tiny", 4}}));
        // The same out folder is reused; it was left empty by the refusal above.
        QCOMPARE(ZipArchive::unpack(archive, out.path(), {}, {}, &error), 2);
        QCOMPARE(readFile(out.filePath("b.db")), QByteArray("tiny"));
    }

    void unreadableArchiveNamesTheFile_data()
    {
        QTest::addColumn<int>("kind"); // 0 text, 1 truncated archive, 2 empty file, 3 no file
        QTest::addRow("not an archive") << 0;
        QTest::addRow("cut off archive") << 1;
        QTest::addRow("empty file") << 2;
        QTest::addRow("missing file") << 3;
    }
    // Each kind of unreadable input must fail both list and unpack with an error that names the
    // file and gives a reason.
    void unreadableArchiveNamesTheFile()
    {
        QFETCH(int, kind);
        QTemporaryDir files, out;
        const QString archive = files.filePath("Семья.den");
        if (kind == 0)
            writeFile(archive, "this is not a zip archive at all");
        if (kind == 1) {
            QVERIFY(makeArchive(archive, {{"a.db", sampleData(100000)}}, {}));
            const QByteArray whole = readFile(archive);
            // Keeping only the first half cuts off the central directory at the end of the
            // archive.
            writeFile(archive, whole.left(whole.size() / 2));
        }
        // Kind 3 writes nothing, so the archive path does not exist.
        if (kind == 2)
            writeFile(archive, {});
        QList<ZipArchive::Entry> entries;
        QString listError, unpackError;
        QVERIFY(!ZipArchive::list(archive, &entries, &listError));
        QCOMPARE(ZipArchive::unpack(archive, out.path(), {}, {}, &unpackError), -1);
        for (const QString& error : {listError, unpackError}) {
            QVERIFY2(error.contains(archive), qPrintable(error));
            // The text after the last ": " is taken as the reason and must be longer than three
            // characters.
            QVERIFY2(error.section(": ", -1).trimmed().size() > 3, qPrintable(error)); // a reason follows
            // Plain English library messages must not show through.
            for (const char* english : {"No error", "Unknown error", "Not a zip", "Success"})
                QVERIFY2(!error.contains(english, Qt::CaseInsensitive), qPrintable(error));
        }
        QVERIFY(everything(out.path()).isEmpty());
    }

    // Damage behind a deflated entry without a password is found whichever way it shows: in the
    // deflated stream, in the checksum, or in the size; nothing of it is left written.
    void damagedDeflatedEntryIsRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("told");
        QTest::addRow("checksum") << "checksum"
                                  << "контрольная сумма данных не сходится";
        QTest::addRow("deflated bytes") << "bytes"
                                        << "«b.db»";
        QTest::addRow("declared longer") << "longer"
                                         << "данных меньше, чем заявлено";
        QTest::addRow("declared shorter") << "shorter"
                                          << "данных больше, чем заявлено";
    }
    // Each row damages one thing in a single unencrypted deflated entry; unpack must fail with a
    // message naming the archive and the expected phrase.
    void damagedDeflatedEntryIsRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, told);
        QTemporaryDir files, out;
        const QString archive = files.filePath("home.den");
        QByteArray text;
        // Short repeating phrases, about 300000 bytes, so the deflated stream is long enough to
        // damage in its middle.
        for (int i = 0; text.size() < 300000; ++i)
            text += "Сумма " + QByteArray::number(i % 313) + ";";
        QVERIFY(makeArchive(archive, {{"b.db", text}}, {}));
        QByteArray bytes = readFile(archive);
        const qsizetype end = bytes.lastIndexOf("PK\x05\x06");
        const auto central = static_cast<qsizetype>(getLe(bytes, end + 16, 4));
        QVERIFY(bytes.mid(central, 4) == "PK\x01\x02");
        // The local header and the directory say the same, as a consistent archive does.
        auto both = [&](qsizetype local, qsizetype inDirectory, quint64 value) {
            putLe(bytes, local, value, 4);
            putLe(bytes, central + inDirectory, value, 4);
        };
        if (damage == "checksum")
            both(14, 16, getLe(bytes, 14, 4) ^ 0x00010000u);
        else if (damage == "bytes")
            bytes[central / 2] = static_cast<char>(bytes[central / 2] ^ 0x40);
        else
            both(22, 24, static_cast<quint64>(text.size()) + (damage == "longer" ? 1000 : -1000));
        writeFile(archive, bytes);
        QString error;
        QCOMPARE(ZipArchive::unpack(archive, out.path(), {}, {}, &error), -1);
        QVERIFY2(error.contains(archive) && error.contains(told), qPrintable(error));
        QVERIFY(everything(out.path()).isEmpty());
    }

    // AES keeps a password verifier and an authentication code of the data: a wrong password is
    // told as such, and data damaged behind a right one is named as damage, not as a wrong password.
    void aesTellsWrongPasswordFromDamage_data()
    {
        QTest::addColumn<bool>("damage");
        QTest::addColumn<QString>("given");
        QTest::addRow("wrong password") << false << "wrong";
        QTest::addRow("damaged data, right password") << true << "right";
    }
    // A wrong password is not an error: unpack returns 0 and reports the entry through the
    // callback. Damage behind the right password is an error of the whole archive.
    void aesTellsWrongPasswordFromDamage()
    {
        QFETCH(bool, damage);
        QFETCH(QString, given);
        QTemporaryDir work, files, out;
        writeFile(work.filePath("a.db"), sampleData(200000));
        const QString archive = files.filePath("home.den");
        QString error;
        // With a password pack writes AES-256, as roundTrip checks.
        QCOMPARE(ZipArchive::pack(work.path(), archive, "right", &error), 1);
        if (damage) {
            QByteArray bytes = readFile(archive);
            // The middle byte of the archive lies inside a.db's encrypted data.
            const qsizetype middle = bytes.size() / 2;
            bytes[middle] = static_cast<char>(bytes[middle] ^ 0x5A);
            writeFile(archive, bytes);
        }
        QList<int> bad;
        error.clear();
        const int unpacked = ZipArchive::unpack(
            archive, out.path(), given, [&](int i) { bad << i; }, &error);
        // On damage the callback is never called, since the password was right, and the error
        // names both the archive and the entry.
        if (damage) {
            QCOMPARE(unpacked, -1);
            QVERIFY(bad.isEmpty());
            QVERIFY2(error.startsWith(QString("Файл %1 не является архивом данных или повреждён: ").arg(archive))
                         && error.contains("«a.db»"),
                     qPrintable(error));
        } else {
            QCOMPARE(unpacked, 0);
            QCOMPARE(bad, QList<int>{0});
            QVERIFY(error.isEmpty());
        }
        QVERIFY(everything(out.path()).isEmpty());
    }

    // An archive whose damaged header claims the strong encryption no ZIP tool writes for data
    // files: it is refused as such, not called damaged, and before any entry is opened (libzip
    // loses memory on some of them).
    void otherEncryptionIsNamedSo()
    {
        QTemporaryDir files, out;
        const QString archive = files.filePath("чужой.zip");
        QVERIFY(makeArchive(archive, {{"a.db", sampleData(5000)}, {"b.db", "more"}}, "right"));
        QByteArray bytes = readFile(archive);
        const qsizetype end = bytes.lastIndexOf("PK\x05\x06");
        QVERIFY(end > 0);
        const auto central = static_cast<qsizetype>(getLe(bytes, end + 16, 4));
        QVERIFY(bytes.mid(central, 4) == "PK\x01\x02");
        // Offset 8 of the directory record is its general-purpose flag field.
        putLe(bytes, central + 8, getLe(bytes, central + 8, 2) | 0x40, 2); // the strong encryption flag
        writeFile(archive, bytes);
        QList<ZipArchive::Entry> entries;
        QString listError, unpackError, memoryError;
        QVERIFY(!ZipArchive::list(archive, &entries, &listError));
        QCOMPARE(ZipArchive::unpack(archive, out.path(), "right", {}, &unpackError), -1);
        // unpackData reads the archive from memory, so its message has a different start but the
        // same tail.
        QCOMPARE(ZipArchive::unpackData(readFile(archive), out.path(), "right", {}, &memoryError), -1);
        QVERIFY(!ZipArchive::passwordOpens(archive, "right"));
        const QString tail = "зашифрован неизвестным способом, а программа читает только архивы, зашифрованные "
                             "способом AES или обычным шифрованием ZIP (запись «a.db»)";
        // The whole message is compared, so its wording and the named entry are fixed.
        QCOMPARE(listError, QString("Файл %1 %2").arg(archive, tail));
        QCOMPARE(unpackError, listError);
        QCOMPARE(memoryError, "Архив данных в памяти " + tail);
        QVERIFY(everything(out.path()).isEmpty());
    }

    // Other readers test every entry of a saved file: the blocks deflated on several cores join
    // into one stream with the checksum of the whole file, whatever the file's size.
    void otherReadersTestASavedFile_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addRow("no password") << QString();
        QTest::addRow("password") << "Pass-1234";
    }
    // An archive saved by pack must pass 7z's test, and unzip's when unencrypted, and must unpack
    // again to the same bytes.
    void otherReadersTestASavedFile()
    {
        QFETCH(QString, password);
        QTemporaryDir work, files, out;
        // Text whose phrases repeat at distances no block size divides, so that every block
        // reaches back into the one before it; blocks of random bytes among them.
        QByteArray text;
        // Just over 5 MB of phrases, with 70000 bytes of sampleData after every 50000 phrases.
        for (int i = 0; text.size() < 5 * 1024 * 1024 + 333; ++i) {
            text += "Сумма расхода " + QByteArray::number(i % 977) + ";";
            if (i % 50000 == 49999)
                text += sampleData(70000);
        }
        const QMap<QString, QByteArray> packed = {
            {"Dorvana.db", text},
            {"exactly a block", sampleData(1024 * 1024)},
            {"empty", QByteArray()},
            {"small.txt", "Сумма: 100,50"},
        };
        for (auto it = packed.begin(); it != packed.end(); ++it)
            writeFile(work.filePath(it.key()), it.value());
        const QString archive = files.filePath("home.den");
        QString error;
        QCOMPARE(ZipArchive::pack(work.path(), archive, password, &error), 4);
        // The archive must be smaller than a third of the text, which shows the text was deflated
        // rather than stored.
        QVERIFY2(QFileInfo(archive).size() < text.size() / 3, "the text is deflated");

        // Runs a program with its output merged and returns an empty string when it exits with 0
        // and printed ok, otherwise its output, or a note that it ran past 60 seconds.
        auto run = [](const QString& program, const QStringList& args, const QString& ok) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, args);
            p.closeWriteChannel(); // a password it still wants is never typed
            if (!p.waitForFinished(60000))
                return QStringLiteral("%1 did not finish").arg(program);
            const QString output = QString::fromLocal8Bit(p.readAll());
            return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && output.contains(ok) ? QString()
                                                                                                      : output;
        };
        // The skip comes after packing, so the size check above still runs without 7z.
        if (QStandardPaths::findExecutable("7z").isEmpty())
            QSKIP("7z (Debian p7zip-full) is not installed");
        // "t" asks 7z to test every entry without extracting it.
        QStringList args{"t", "-bd"};
        if (!password.isEmpty())
            args << "-p" + password;
        // args << archive adds the archive path to args before it is passed.
        const QString sevenZipSays = run("7z", args << archive, "Everything is Ok");
        QVERIFY2(sevenZipSays.isEmpty(), qPrintable(sevenZipSays));
        // Info-ZIP's unzip 6.0 reads only what has no password.
        if (password.isEmpty()) {
            if (QStandardPaths::findExecutable("unzip").isEmpty())
                QSKIP("unzip is not installed");
            const QString unzipSays = run("unzip", {"-t", archive}, "No errors detected");
            QVERIFY2(unzipSays.isEmpty(), qPrintable(unzipSays));
        }
        // ZipArchive itself unpacks all four entries back to the packed bytes.
        QCOMPARE(ZipArchive::unpack(archive, out.path(), password, {}, &error), 4);
        for (auto it = packed.begin(); it != packed.end(); ++it)
            QVERIFY2(readFile(out.filePath(it.key())) == it.value(), qPrintable(it.key()));
    }

    // The new file is read back from the disk before it replaces the old one: a disk that kept
    // something else than was written is caught there, whichever byte it is.
    void fileThatDiffersOnTheDiskIsNotPutInPlace_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("change");
        for (const QString& password : {QString(), QStringLiteral("секрет")})
            for (const char* change : {"a byte of the data", "a byte of the first header", "a byte of the directory",
                                       "the last byte lost", "a byte added"})
                QTest::addRow("%s, %s", password.isEmpty() ? "no password" : "password", change)
                    << password << QString::fromLatin1(change);
    }
    // A save whose temporary file was altered after writing must fail with the check-failed
    // message, keep the old archive and leave no temporary file.
    void fileThatDiffersOnTheDiskIsNotPutInPlace()
    {
        QFETCH(QString, password);
        QFETCH(QString, change);
        QTemporaryDir work, files;
        writeFile(work.filePath("Dorvana.db"), sampleData(2 * 1024 * 1024 + 5));
        writeFile(work.filePath("notes.txt"), "заметки");
        const QString archive = files.filePath("home.den");
        QString error;
        QCOMPARE(ZipArchive::pack(work.path(), archive, password, &error), 2);
        const QByteArray before = readFile(archive);

        // New content, so that a save that slipped through would change the archive.
        writeFile(work.filePath("notes.txt"), "новые заметки");
        // The hook runs at each Moment of a save with the path of the temporary file; only after
        // Written is the file altered, before it would replace the archive.
        ZipArchive::setTestHook([&](ZipArchive::Moment moment, const QString& temporary) {
            if (moment != ZipArchive::Moment::Written)
                return;
            QByteArray bytes = readFile(temporary);
            if (change == "a byte of the data")
                bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
            else if (change == "a byte of the first header")
                bytes[14] = static_cast<char>(bytes[14] ^ 0x01); // in its checksum field
            else if (change == "a byte of the directory")
                bytes[bytes.size() - 30] = static_cast<char>(bytes[bytes.size() - 30] ^ 0x01);
            else if (change == "the last byte lost")
                bytes.chop(1);
            else
                bytes += '\0';
            writeFile(temporary, bytes);
        });
        // The guard clears the hook even when a check returns early, so later slots are not
        // affected.
        const auto noHook = qScopeGuard([] { ZipArchive::setTestHook({}); });
        FileFingerprint written;
        // The callback passed to pack receives the fingerprint of the saved file; it must not be
        // called when the save fails.
        const auto keep = [&](const FileFingerprint& f) { written = f; };
        QCOMPARE(ZipArchive::pack(work.path(), archive, password, &error, keep), -1);
        QVERIFY2(error.contains("не прошёл проверку") && error.contains(archive), qPrintable(error));
        QVERIFY(!written.known());
        QVERIFY(readFile(archive) == before);
        QCOMPARE(everything(files.path()), QStringList{"home.den"});

        // Unchanged, the same save passes, and what it read back is the file's fingerprint.
        ZipArchive::setTestHook({});
        QCOMPARE(ZipArchive::pack(work.path(), archive, password, &error, keep), 2);
        QVERIFY(written.known());
        // The fingerprint pack reports must match one taken afresh from the archive now on disk.
        QCOMPARE(written.toText(), FileFingerprint::of(archive).toText());
    }

    void failuresNeverEscapeAsExceptions_data()
    {
        QTest::addColumn<bool>("outOfMemory");
        QTest::addRow("out of memory") << true;
        QTest::addRow("any other") << false;
    }
    // Exceptions thrown from the callback must be turned into a -1 result and an error message,
    // never passed on to the caller.
    void failuresNeverEscapeAsExceptions()
    {
        QFETCH(bool, outOfMemory);
        QTemporaryDir files, out;
        const QString archive = files.filePath("home.den");
        // Packed with "right" and opened with "wrong", so unpack calls the callback, which then
        // throws.
        QVERIFY(makeArchive(archive, {{"a.db", "data"}}, "right"));
        QString error;
        int result = 0;
        try {
            result = ZipArchive::unpack(
                archive, out.path(), "wrong",
                [&](int) {
                    if (outOfMemory)
                        throw std::bad_alloc();
                    throw std::runtime_error("prompt failed");
                },
                &error);
        } catch (...) {
            QFAIL("an exception escaped");
        }
        QCOMPARE(result, -1);
        QVERIFY(error.contains(archive));
        // Only std::bad_alloc leads to the out-of-memory wording; any other exception gets another
        // message that still names the archive.
        QCOMPARE(error.contains("Недостаточно памяти"), outOfMemory);
        QVERIFY(everything(out.path()).isEmpty());
    }
};

// Runs the tests without a GUI application object; the moc file below is needed because TestZip is
// declared in this .cpp with Q_OBJECT.
QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"

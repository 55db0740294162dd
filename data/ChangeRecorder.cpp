/*
 * Records the row changes made through one SQLite connection as changesets with SQLite's session
 * extension, and reads, inverts and applies such changesets again. A ChangeRecorder owns a session
 * on the connection's main database and is registered in a process-wide map by Database, so that
 * Quiet guards can pause it knowing only the connection. take() hands over what was recorded and
 * starts a fresh session, and invert() turns a changeset around. apply() writes a changeset back
 * with recording and the update hook off, and stops at the first conflict, which it returns as an
 * ApplyConflict. ChangesetReader walks a changeset entry by entry, and ChangedRow presents each
 * entry with column names.
 */
#include "ChangeRecorder.h"

#include "Database.h"
#include "DbError.h"
#include "KeptSums.h"

#include <QScopeGuard>

// The system's SQLite is built with the session extension; its declarations are asked for here.
#define SQLITE_ENABLE_SESSION
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include <sqlite3.h>

#include <cstring>

namespace dorv {

namespace {

// One recorder per Database; a second one on the same connection replaces the first in the map.
QHash<const Database*, ChangeRecorder*>& recorders()
{
    static QHash<const Database*, ChangeRecorder*> r;
    return r;
}

[[noreturn]] void raiseCode(int code, const QString& context)
{
    // The caller's context is joined with SQLite's own text for the code before
    // describeSqliteError shapes the error.
    throw DbError(describeSqliteError(code, context + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errstr(code))));
}

// Text is decoded as UTF-8 using the byte length. NULL, and any unknown type, becomes an invalid
// QVariant.
QVariant toVariant(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default:
        return {};
    }
}

// The same stored value: the same type and the same bytes (a float exactly, text byte for byte).
bool sameValue(sqlite3_value* a, sqlite3_value* b)
{
    // Two missing values are equal; one missing and one present are not.
    if (!a || !b)
        return a == b;
    const int type = sqlite3_value_type(a);
    if (type != sqlite3_value_type(b))
        return false;
    switch (type) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT:
        // Floats are compared exactly, so values that differ in the last bit count as different.
        return sqlite3_value_double(a) == sqlite3_value_double(b);
    default: {
        const void* pa = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
        const void* pb = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
        const int n = sqlite3_value_bytes(a);
        // The n == 0 test keeps memcmp away from the pointers of empty values, which may be null.
        return n == sqlite3_value_bytes(b) && (n == 0 || std::memcmp(pa, pb, size_t(n)) == 0);
    }
    }
}

ChangedRow::Op opOf(int code)
{
    switch (code) {
    case SQLITE_INSERT:
        return ChangedRow::Op::Insert;
    case SQLITE_DELETE:
        return ChangedRow::Op::Delete;
    default:
        // Anything that is not an insert or a delete is treated as an update.
        return ChangedRow::Op::Update;
    }
}

// The row the iterator stands on, with the column names given (or numbers when there are none).
ChangedRow rowAt(sqlite3_changeset_iter* iter, const QStringList& names)
{
    const char* table = nullptr;
    int columns = 0, op = 0, indirect = 0;
    sqlite3changeset_op(iter, &table, &columns, &op, &indirect);
    unsigned char* pk = nullptr;
    // The key call gives the same column count together with a flag per column that is nonzero for
    // primary key columns.
    sqlite3changeset_pk(iter, &pk, &columns);
    ChangedRow row;
    row.table = QString::fromUtf8(table).toUpper();
    row.op = opOf(op);
    for (int i = 0; i < columns; ++i) {
        // Without names, columns are called by their position, "0", "1" and so on.
        row.columns << (i < names.size() ? names.at(i) : QString::number(i));
        row.key << (pk && pk[i] != 0);
        sqlite3_value* value = nullptr;
        std::optional<QVariant> before, after;
        // An insert has no old values and a delete no new ones. For an update, a column that is
        // not in the changeset leaves its optional empty, which differs from a stored NULL (an
        // invalid QVariant).
        if (op != SQLITE_INSERT && sqlite3changeset_old(iter, i, &value) == SQLITE_OK && value)
            before = toVariant(value);
        value = nullptr;
        if (op != SQLITE_DELETE && sqlite3changeset_new(iter, i, &value) == SQLITE_OK && value)
            after = toVariant(value);
        row.before << before;
        row.after << after;
    }
    return row;
}

void updateHook(void* recorder, int, const char*, const char*, sqlite3_int64)
{
    // The operation, table and rowid are ignored; the callback only tells that a row was written.
    auto* r = static_cast<ChangeRecorder*>(recorder);
    if (r->rowWritten)
        r->rowWritten();
}

// The context travels as void* to the conflict callback. conflict holds the conflict that stopped
// the apply.
struct ApplyContext {
    ChangeRecorder* recorder;
    const QSet<QString>* ignored;
    std::optional<ApplyConflict> conflict;
};

} // namespace

// ---- ChangedRow ----

int ChangedRow::column(const QString& name) const { return int(columns.indexOf(name.toUpper())); }

std::optional<QVariant> ChangedRow::valueBefore(const QString& name) const
{
    const int i = column(name);
    // nullopt means either an unknown column or a column this change does not carry.
    return i < 0 ? std::nullopt : before.at(i);
}

std::optional<QVariant> ChangedRow::valueAfter(const QString& name) const
{
    const int i = column(name);
    return i < 0 ? std::nullopt : after.at(i);
}

QVariant ChangedRow::value(const QString& name) const
{
    // The new value wins. The old value is used only when there is no new one, and an invalid
    // QVariant when there is neither.
    if (const auto a = valueAfter(name))
        return *a;
    return valueBefore(name).value_or(QVariant());
}

QVariantMap ChangedRow::lastValues() const
{
    QVariantMap out;
    // Each column gets its newest known value, and columns the change does not carry are left out.
    for (int i = 0; i < columns.size(); ++i) {
        if (after.at(i))
            out.insert(columns.at(i), *after.at(i));
        else if (before.at(i))
            out.insert(columns.at(i), *before.at(i));
    }
    return out;
}

QVariantMap ChangedRow::firstValues() const
{
    QVariantMap out;
    for (int i = 0; i < columns.size(); ++i)
        if (before.at(i))
            out.insert(columns.at(i), *before.at(i));
    return out;
}

QVariantMap ChangedRow::keyValues() const
{
    QVariantMap out;
    for (int i = 0; i < columns.size(); ++i)
        if (key.at(i))
            out.insert(columns.at(i), before.at(i) ? *before.at(i) : after.at(i).value_or(QVariant()));
    return out;
}

// ---- ChangesetReader ----

ChangesetReader::ChangesetReader(const QByteArray& changeset, std::function<QStringList(const QString&)> columnNames)
    : m_data(changeset), m_columnNames(std::move(columnNames))
{
    // SQLite reads the changeset in place, so m_data is kept for as long as the iterator lives.
    const int rc = sqlite3changeset_start(&m_iter, int(m_data.size()), m_data.data());
    if (rc != SQLITE_OK) {
        m_iter = nullptr;
        raiseCode(rc, QStringLiteral("Запись изменений не читается"));
    }
}

ChangesetReader::~ChangesetReader()
{
    if (m_iter)
        sqlite3changeset_finalize(m_iter);
}

bool ChangesetReader::next()
{
    // A reader without an iterator yields nothing.
    if (!m_iter)
        return false;
    const int rc = sqlite3changeset_next(m_iter);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        raiseCode(rc, QStringLiteral("Запись изменений не читается"));
    const char* table = nullptr;
    int columns = 0, op = 0, indirect = 0;
    // The table (upper case) and the operation are cached here, so that table() and the operation
    // can be asked for without touching the iterator.
    sqlite3changeset_op(m_iter, &table, &columns, &op, &indirect);
    m_table = QString::fromUtf8(table).toUpper();
    m_op = opOf(op);
    return true;
}

ChangedRow ChangesetReader::row() const
{
    // A reader built without a name lookup, as in apply(), gives numbered columns.
    return rowAt(m_iter, m_columnNames ? m_columnNames(m_table) : QStringList());
}

// ---- ChangeRecorder ----

ChangeRecorder::ChangeRecorder(std::shared_ptr<Database> db) : m_db(std::move(db))
{
    // The session starts first: when it throws, the recorder is neither registered nor hooked.
    startSession();
    recorders().insert(m_db.get(), this);
    sqlite3_update_hook(m_db->handle(), updateHook, this);
}

ChangeRecorder::~ChangeRecorder()
{
    // The hook is removed and the recorder unregistered before the session goes. A Quiet guard
    // that outlives the recorder then finds it gone and does not resume it.
    sqlite3_update_hook(m_db->handle(), nullptr, nullptr);
    recorders().remove(m_db.get());
    // The session goes before the connection it watches may close.
    stopSession();
}

void ChangeRecorder::startSession()
{
    sqlite3_session* session = nullptr;
    // Attaching with a null table name watches every table of main, and the filter below then
    // drops the kept sums table.
    int rc = sqlite3session_create(m_db->handle(), "main", &session);
    if (rc == SQLITE_OK)
        rc = sqlite3session_attach(session, nullptr);
    // The kept sums follow the history by themselves, on an undo too: recorded, they would be
    // applied twice.
    if (rc == SQLITE_OK)
        sqlite3session_table_filter(
            session,
            [](void*, const char* table) {
                return QString::fromUtf8(table).compare(QLatin1String(KeptSums::TableName), Qt::CaseInsensitive) != 0
                           ? 1
                           : 0;
            },
            nullptr);
    if (rc != SQLITE_OK) {
        if (session)
            sqlite3session_delete(session);
        raiseCode(rc, QStringLiteral("Запись изменений не удалось начать"));
    }
    // A session started while paused starts disabled, so a take() during a pause does not begin
    // recording.
    if (m_paused > 0)
        sqlite3session_enable(session, 0);
    m_session = session;
}

void ChangeRecorder::stopSession()
{
    if (m_session)
        sqlite3session_delete(m_session);
    m_session = nullptr;
}

// With no session nothing was recorded, so the recorder counts as empty.
bool ChangeRecorder::isEmpty() const { return !m_session || sqlite3session_isempty(m_session); }

QByteArray ChangeRecorder::take()
{
    // Without a session there is nothing to take. One is started so that recording goes on.
    if (!m_session) {
        startSession();
        return {};
    }
    // An empty session is kept as it is; no new one is needed.
    if (sqlite3session_isempty(m_session))
        return {};
    int size = 0;
    void* data = nullptr;
    const int rc = sqlite3session_changeset(m_session, &size, &data);
    if (rc != SQLITE_OK)
        raiseCode(rc, QStringLiteral("Изменения не удалось записать для отмены"));
    QByteArray out(static_cast<const char*>(data), size);
    // The session API allocates the buffer, so it is copied and then released with sqlite3_free.
    sqlite3_free(data);
    // The next session stands before this one goes: a failure keeps recording on the old one,
    // whose changes are then taken with the next step rather than lost.
    sqlite3_session* taken = m_session;
    m_session = nullptr;
    try {
        startSession();
    } catch (...) {
        m_session = taken;
        throw;
    }
    sqlite3session_delete(taken);
    return out;
}

bool ChangeRecorder::inTransaction() const { return !sqlite3_get_autocommit(m_db->handle()); }

void ChangeRecorder::pause()
{
    // Pauses nest. For example, two pauses and one resume leave recording off, and only the first
    // pause disables the session.
    if (m_paused++ == 0 && m_session)
        sqlite3session_enable(m_session, 0);
}

void ChangeRecorder::resume()
{
    // A resume with no pause outstanding is ignored, so the count never goes below zero.
    if (m_paused > 0 && --m_paused == 0 && m_session)
        sqlite3session_enable(m_session, 1);
}

ChangeRecorder::Quiet::Quiet(const Database* db) : m_recorder(db ? recorders().value(db) : nullptr)
{
    if (m_recorder)
        m_recorder->pause();
}

ChangeRecorder::Quiet::~Quiet()
{
    // The guard resumes only a recorder still in the map.
    if (m_recorder && recorders().key(m_recorder))
        m_recorder->resume();
}

QStringList ChangeRecorder::columnsOf(const QString& table) const
{
    const QString key = table.toUpper();
    auto it = m_columns.constFind(key);
    if (it != m_columns.constEnd())
        return *it;
    QStringList names;
    Statement st =
        m_db->prepareOnce(QStringLiteral("PRAGMA table_info(\"%1\")").arg(QString(table).remove(QLatin1Char('"'))));
    while (st.step())
        names << st.column(1).toString().toUpper();
    m_columns.insert(key, names);
    return names;
}

std::unique_ptr<ChangesetReader> ChangeRecorder::read(const QByteArray& changeset) const
{
    // The lookup holds this, so a reader must not outlive its recorder.
    return std::make_unique<ChangesetReader>(changeset, [this](const QString& table) { return columnsOf(table); });
}

QByteArray ChangeRecorder::invert(const QByteArray& changeset)
{
    if (changeset.isEmpty())
        return {};
    int size = 0;
    void* data = nullptr;
    // Inverting turns inserts into deletes and deletes into inserts, and swaps the old and new
    // values of updates.
    const int rc = sqlite3changeset_invert(int(changeset.size()), changeset.constData(), &size, &data);
    if (rc != SQLITE_OK)
        raiseCode(rc, QStringLiteral("Изменения не удалось обратить"));
    QByteArray out(static_cast<const char*>(data), size);
    sqlite3_free(data);
    return out;
}

int ChangeRecorder::conflict(void* context, int kind, sqlite3_changeset_iter* iter)
{
    auto& ctx = *static_cast<ApplyContext*>(context);
    // A foreign key conflict concerns the whole apply and no single row, so it is reported with an
    // empty row.
    if (kind == SQLITE_CHANGESET_FOREIGN_KEY) {
        ctx.conflict = ApplyConflict{ApplyConflict::Kind::Constraint, {}};
        return SQLITE_CHANGESET_ABORT;
    }
    const char* tableName = nullptr;
    int columns = 0, op = 0, indirect = 0;
    sqlite3changeset_op(iter, &tableName, &columns, &op, &indirect);
    const QString table = QString::fromUtf8(tableName).toUpper();
    // The names are cached before apply() starts: no statement runs on the connection from here.
    const QStringList names = ctx.recorder->m_columns.value(table);
    // A DATA conflict means the row is there but its current values differ from the old values of
    // the change. When each differing column is listed as "TABLE.COLUMN" in ignored, the change is
    // written over it. For example, with TB_ACCOUNT.REST ignored, an undo that expects Rest 100
    // but finds 120, with all else equal, still applies.
    if (kind == SQLITE_CHANGESET_DATA && !ctx.ignored->isEmpty()) {
        bool onlyIgnored = true;
        for (int i = 0; i < columns && onlyIgnored; ++i) {
            sqlite3_value* expected = nullptr;
            sqlite3_value* present = nullptr;
            if (sqlite3changeset_old(iter, i, &expected) != SQLITE_OK || !expected)
                continue;
            // A present value that cannot be read makes the conflict one that cannot be ignored.
            if (sqlite3changeset_conflict(iter, i, &present) != SQLITE_OK)
                onlyIgnored = false;
            else if (!sameValue(expected, present))
                onlyIgnored = i < names.size() && ctx.ignored->contains(table + QLatin1Char('.') + names.at(i));
        }
        if (onlyIgnored)
            return SQLITE_CHANGESET_REPLACE;
    }
    ApplyConflict c;
    switch (kind) {
    case SQLITE_CHANGESET_DATA:
        c.kind = ApplyConflict::Kind::Changed;
        break;
    case SQLITE_CHANGESET_NOTFOUND:
        c.kind = ApplyConflict::Kind::Missing;
        break;
    case SQLITE_CHANGESET_CONFLICT:
        c.kind = ApplyConflict::Kind::Exists;
        break;
    default:
        c.kind = ApplyConflict::Kind::Constraint;
        break;
    }
    c.row = rowAt(iter, names);
    ctx.conflict = c;
    // Aborting makes SQLite undo everything this apply wrote, so a conflict leaves the database as
    // it was.
    return SQLITE_CHANGESET_ABORT;
}

std::optional<ApplyConflict> ChangeRecorder::apply(const QByteArray& changeset, const QSet<QString>& ignored)
{
    if (changeset.isEmpty())
        return std::nullopt;
    {
        // Every table's column names are cached before applying, because the conflict callback
        // reads only the cache.
        ChangesetReader tables(changeset);
        while (tables.next())
            columnsOf(tables.table());
    }
    ApplyContext ctx{this, &ignored, std::nullopt};
    // The apply call takes a writable buffer, so a copy of the changeset is passed.
    QByteArray data = changeset;
    // What is applied is no new change of the user's: neither recorded nor reported.
    pause();
    sqlite3_update_hook(m_db->handle(), nullptr, nullptr);
    // The scope guard brings back the hook and recording even when the apply throws.
    const auto done = qScopeGuard([this] {
        sqlite3_update_hook(m_db->handle(), updateHook, this);
        resume();
    });
    const int rc =
        sqlite3changeset_apply(m_db->handle(), int(data.size()), data.data(), nullptr, &ChangeRecorder::conflict, &ctx);
    // A recorded conflict is returned instead of the abort code SQLite gives for it.
    if (ctx.conflict)
        return ctx.conflict;
    if (rc != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(m_db->handle());
        // The extended code is used when its primary part matches the code apply returned;
        // otherwise apply's code is used.
        throw DbError(describeSqliteError((code & 0xFF) == (rc & 0xFF) ? code : rc,
                                          QString::fromUtf8(sqlite3_errmsg(m_db->handle()))));
    }
    return std::nullopt;
}

} // namespace dorv

#pragma once
#include <QString>
#include <QStringList>

namespace dorv {

class Database;

// The history's sums kept per account, month, kind and the first two steps of the path (the
// corresponding account standing for the second step inside the transfer item), so that the results
// window groups a few thousand kept sums instead of reading every row of an account again. The
// table is one of the program's own; the connection keeps it in step with every write of the history
// through temporary triggers, which no file carries, so whatever writes the history (the booking
// core, the import, a grid, an undo applying a changeset) keeps the sums with it in the same
// transaction. Sums are in ten-thousandths; a missing part of the key is stored as NoValue.
namespace KeptSums {

inline constexpr const char* TableName = "TB_SUMS";
inline constexpr qint64 NoValue = -1000000;

QString createStatement();
// Makes the table when the database lacks it, fills it again when it does not count the history's
// rows, and sets the connection to keep it. Does nothing on a database without a history, and
// nothing more once the connection keeps it. Counting is what opening can afford (a few
// milliseconds at a million rows); differences compares every sum.
void attach(Database& db);
// Whether the connection keeps the sums in step with its writes.
bool attached(Database& db);
// Fills the table from the history's rows.
void rebuild(Database& db);
// Whether the kept sums count as many rows as the history holds.
bool countsAgree(Database& db);
// Each kept sum that differs from the rows, as "account, month, kind, path: kept …, rows …" (the
// whole comparison, for the book check).
QStringList differences(Database& db);

// The month of a day on the day scale (year × 12 + month − 1) and the first day of a month.
int monthOfDay(int day);
int firstDayOfMonth(int month);

} // namespace KeptSums

} // namespace dorv

#pragma once
#include <QtGlobal>

namespace dorv {

class Database;

// The income and expense of an account's real operations between two days, both included, in
// ten-thousandths: the whole months from the sums the connection keeps, the days at the edges
// from the rows, so that the opening balance of a late period adds up a few thousand kept sums
// instead of every earlier row of the account. False, with nothing read, when the connection does
// not keep the sums; the caller then sums the rows.
bool keptPeriodSums(Database& db, qint64 account, int from, int to, qint64* income, qint64* expense);

} // namespace dorv

/*
 * Turns the results window's drill state into the texts behind it. UpdateDrillState sets, for each
 * drill step, the grouping dimension, the category level and the person or place filter, and
 * returns the caption and the buttons to show. RebuildResultsText turns that state and the user's
 * choices into the grouped query. keptSumsFrom and wholeMonthsOf let that query read monthly kept
 * sums for whole months and history rows only at the partial edges. When a row is picked,
 * captureRow stores its id and name, downAfterCapture decides whether to go deeper, and
 * DetailFilterText builds the statement's filter from the same ResultsState.
 */
#include "ResultsQuery.h"

#include "data/KeptSums.h"

namespace dorv {

namespace {

QString joined(std::initializer_list<QString> names) { return QStringList(names).join(QStringLiteral(" \\ ")); }

} // namespace

// Writes GroupBy, ItemLevel and SideFilter back into the state from the dimensions and DrillStep,
// and returns what the window shows for that step: up is allowed past step 1, down until the
// deepest step of the chosen path.
DrillView UpdateDrillState(ResultsState& s)
{
    DrillView v;
    v.up = s.DrillStep > 1;
    const Dimension d1 = s.Dimension1;
    // Read before step 1 resets the later dimensions; when both stay What, the category path ends
    // at step 3 instead of 4.
    const bool allWhat = s.Dimension2 == Dimension::What && s.Dimension3 == Dimension::What;
    // Any step at or below 1 is normalised to step 1: the later dimensions go back to What and the
    // rows group by the first dimension with no level or side filter.
    if (s.DrillStep <= 1) {
        s.DrillStep = 1;
        s.Dimension2 = s.Dimension3 = Dimension::What;
        s.GroupBy = d1;
        s.ItemLevel = 0;
        s.SideFilter = 0;
        static const char* const captions[] = {"Распределение по статьям", "Распределение по людям",
                                               "Распределение по местам"};
        v.caption = QString::fromUtf8(captions[int(d1)]);
        v.pressed = int(d1);
        v.dimensionButtons = 1;
        v.down = true;
        return v;
    }
    if (d1 == Dimension::What) {
        const Dimension d2 = s.Dimension2;
        const Dimension d3 = s.Dimension3;
        // Category first: step 2 splits the picked category by the second dimension; step 3 goes
        // one level deeper or shows the picked person's or place's categories; step 4 and beyond
        // show second-level categories under both.
        switch (s.DrillStep) {
        case 2:
            s.GroupBy = d2;
            s.ItemLevel = 1;
            s.SideFilter = 0;
            v.caption = s.Level1Name;
            v.pressed = int(d2);
            v.dimensionButtons = 1;
            break;
        case 3:
            if (d2 == Dimension::What) {
                s.GroupBy = d3;
                s.ItemLevel = 2;
                s.SideFilter = 0;
                v.caption = joined({s.Level1Name, s.Level2Name});
                v.dimensionButtons = 1;
            } else {
                s.GroupBy = Dimension::What;
                s.ItemLevel = 1;
                s.SideFilter = d2 == Dimension::Who ? 1 : 2;
                v.caption = joined({s.Level1Name, d2 == Dimension::Who ? s.PersonName : s.FirmName});
                v.dimensionButtons = 0;
            }
            break;
        default:
            s.GroupBy = Dimension::What;
            s.ItemLevel = 2;
            if (d2 == Dimension::What) {
                s.SideFilter = d3 == Dimension::Who ? 1 : 2;
                v.caption = joined({s.Level1Name, s.Level2Name, d3 == Dimension::Who ? s.PersonName : s.FirmName});
            } else {
                s.SideFilter = d2 == Dimension::Who ? 1 : 2;
                v.caption = joined({s.Level1Name, d2 == Dimension::Who ? s.PersonName : s.FirmName, s.Level2Name});
            }
            break;
        }
        // Example: with all three dimensions What, step 2 may go down and step 3 may not; with a
        // person or place among them, step 3 still may.
        v.down = s.DrillStep < (allWhat ? 3 : 4);
        return v;
    }
    // First by people or by places, then down the categories inside that one.
    const QString& side = d1 == Dimension::Who ? s.PersonName : s.FirmName;
    // Person or place first: ItemLevel is min(step, 4) - 2, so step 2 gives 0, step 3 gives 1, and
    // steps 4 and 5 both give 2.
    s.GroupBy = Dimension::What;
    s.SideFilter = d1 == Dimension::Who ? 1 : 2;
    s.ItemLevel = qMin(s.DrillStep, 4) - 2;
    if (s.ItemLevel == 0)
        v.caption = side;
    else if (s.ItemLevel == 1)
        v.caption = joined({side, s.Level1Name});
    else
        v.caption = joined({side, s.Level1Name, s.Level2Name});
    v.dimensionButtons = 0;
    v.down = s.DrillStep < 4;
    return v;
}

// Starts from the text of a first-level category grouping, then replaces entries 0 (select), 2
// (join), 4 (where), 5 (group by) and 6 (having and order) for the state and choices; entries 1
// and 3 stay.
QStringList RebuildResultsText(const ResultsState& s, const ResultsChoices& c)
{
    QStringList lines{QStringLiteral("Select id_itm id ,itm nm,sum(dt) D,sum(ct) C"),
                      QStringLiteral("from tb_hist h "),
                      QStringLiteral("inner join tb_items c on c.id_itm=h.level1"),
                      QStringLiteral("where (date_real between :d1 and :d2) "),
                      QStringLiteral("and (h.id_account=:id_account) "),
                      QStringLiteral("group by id_itm,itm "),
                      QStringLiteral("order by 2")};
    // The filters replace entry 4 whole, so they repeat its account condition; the ids are written
    // quoted.
    QString filters = QStringLiteral("and (h.id_account=:id_account)");
    if (s.ItemLevel >= 1)
        filters += QStringLiteral(" and h.level1='%1'").arg(s.Level1Id);
    // An empty second-level name is the group without a second level, so it filters on null
    // instead of the stored id.
    if (s.ItemLevel == 2) {
        if (!s.Level2Name.isEmpty())
            filters += QStringLiteral(" and h.level2='%1'").arg(s.Level2Id);
        else
            filters += QStringLiteral(" and h.level2 is null");
    }
    const QString items = QStringLiteral("Select id_itm id ,itm nm,sum(dt) D,sum(ct) C ");
    switch (s.GroupBy) {
    case Dimension::What:
        if (s.ItemLevel == 0) {
            lines[0] = items;
            lines[2] = QStringLiteral("inner join tb_items c on c.id_itm=h.level1");
            lines[5] = QStringLiteral("group by id_itm,itm");
        } else if (s.ItemLevel == 1 && s.Level1Id == -1) {
            lines[0] = QStringLiteral("Select ref_account id ,account nm,sum(dt) D,sum(ct) C");
            lines[2] = QStringLiteral("inner join tb_account c on c.id_account=h.ref_account");
            lines[5] = QStringLiteral("group by ref_account,account");
        } else {
            lines[0] = items;
            // Left joins keep the rows without a deeper level; they come out as one group with a
            // null id and name.
            lines[2] = s.ItemLevel == 1 ? QStringLiteral("left join tb_items c on c.id_itm=h.level2")
                                        : QStringLiteral("left join tb_items c on c.id_itm=h.level3");
            lines[5] = QStringLiteral("group by id_itm,itm");
        }
        if (s.SideFilter == 1)
            filters += QStringLiteral(" and h.id_person='%1'").arg(s.PersonId);
        else if (s.SideFilter == 2)
            filters += QStringLiteral(" and h.id_firm='%1'").arg(s.FirmId);
        break;
    // No side filter here: UpdateDrillState only groups by person or place with SideFilter 0.
    case Dimension::Who:
        lines[0] = QStringLiteral("Select id_person id ,name nm,sum(dt) D,sum(ct) C ");
        lines[2] = QStringLiteral("inner join tb_person c on c.id_person=h.id_person");
        lines[5] = QStringLiteral("group by id_person,name");
        break;
    case Dimension::Where:
        lines[0] = QStringLiteral("Select id_firm id ,firm nm,sum(dt) D,sum(ct) C ");
        lines[2] = QStringLiteral("inner join tb_firm c on c.id_firm=h.id_firm");
        lines[5] = QStringLiteral("group by id_firm,firm");
        break;
    }
    // Kinds 0 and 1 keep one kind of operation each; any other value keeps both.
    if (c.kind == 0)
        filters += QStringLiteral(" and kind='1'");
    else if (c.kind == 1)
        filters += QStringLiteral(" and kind='2'");
    lines[4] = filters;
    static const char* const orders[] = {"Order by 2", "Order by 3 desc", "Order by 4 desc"};
    // The sort is clamped to 0..2: by name ascending, by debit descending, by credit descending.
    const QString order = QString::fromLatin1(orders[qBound(0, c.sort, 2)]);
    const QString n = QString::number(c.limitValue);
    // Example: limit 100 on debit only with sort 1 gives "having sum(dt)>'100' Order by 3 desc".
    if (c.limitDebit && c.limitCredit)
        lines[6] = QStringLiteral("having sum(dt)>'") + n + QStringLiteral("' and sum(ct)>'") + n + QStringLiteral("' ")
                   + order;
    else if (c.limitDebit)
        lines[6] = QStringLiteral("having sum(dt)>'") + n + QStringLiteral("' ") + order;
    else if (c.limitCredit)
        lines[6] = QStringLiteral("having sum(ct)>'") + n + QStringLiteral("' ") + order;
    else
        lines[6] = order;
    return lines;
}

// Finds the whole months in from..to: the first month counts only if from is its first day, the
// last only if the next month starts at to+1. Example: from the 3rd of one month to the last day
// of the next, only the second month is whole.
WholeMonths wholeMonthsOf(int from, int to)
{
    WholeMonths w;
    if (from > to)
        return w;
    const int a = KeptSums::monthOfDay(from), b = KeptSums::monthOfDay(to);
    w.first = KeptSums::firstDayOfMonth(a) == from ? a : a + 1;
    w.last = KeptSums::firstDayOfMonth(b + 1) == to + 1 ? b : b - 1;
    // These two days lie just outside the whole months and end the partial edges.
    if (w.any()) {
        w.lastDayBefore = KeptSums::firstDayOfMonth(w.first) - 1;
        w.firstDayAfter = KeptSums::firstDayOfMonth(w.last + 1);
    }
    return w;
}

// The kept sums carry no person, place or third level, so they answer only a category grouping
// without a side filter at level 0 or 1.
bool keptSumsAnswer(const ResultsState& s)
{
    return s.GroupBy == Dimension::What && s.SideFilter == 0 && s.ItemLevel <= 1;
}

QString keptSumsFrom()
{
    const QString none = QString::number(KeptSums::NoValue);
    // The rows' day is given as an expression: the range the rest of the text puts on the day then
    // stays a filter, and each edge reads only its own days through the index by account and day
    // instead of the account's whole range.
    const QString rows = QStringLiteral("select Id_Account, Kind, Level1, Level2, Level3, Ref_Account, ID_Person, "
                                        "ID_Firm, Date_Real+0, Dt, Ct from tb_hist where Id_Account=:id_account and "
                                        "Date_Real between ");
    // The derived table h takes tb_hist's place. It holds one row per kept month, dated :d1, with
    // amounts divided back from ten-thousandths and null unless NDt or NCt is above zero, and
    // NoValue turned into null. It adds the history's own rows from :d1 to :e1 and from :e2 to
    // :d2, each edge completing the "between" that ends %2.
    return QStringLiteral(
               "from (select Id_Account id_account, Kind kind, nullif(Level1,%1) level1, nullif(Level2,%1) level2, "
               "null level3, nullif(Ref_Account,%1) ref_account, null id_person, null id_firm, :d1 date_real, "
               "case when NDt>0 then Dt/10000.0 end dt, case when NCt>0 then Ct/10000.0 end ct from tb_sums "
               "where Id_Account=:id_account and Month between :m1 and :m2 "
               "union all %2:d1 and :e1 union all %2:e2 and :d2) h ")
        .arg(none, rows);
}

// The grouped column's title follows GroupBy; What falls through to the last return.
QString firstColumnTitle(const ResultsState& s)
{
    switch (s.GroupBy) {
    case Dimension::Who:
        return QStringLiteral("Кто");
    case Dimension::Where:
        return QStringLiteral("Где");
    case Dimension::What:
        break;
    }
    return QStringLiteral("Что");
}

// Stores the picked row in the field the current grouping fills, for the next step's captions and
// filters. A null id becomes 0 and a null name empty, which later marks the group without a value.
// At category level 2 nothing is stored.
void captureRow(ResultsState& s, const QVariant& id, const QVariant& name)
{
    const qint64 i = id.isValid() && !id.isNull() ? id.toLongLong() : 0;
    const QString n = name.isValid() && !name.isNull() ? name.toString() : QString();
    switch (s.GroupBy) {
    case Dimension::Who:
        s.PersonId = i;
        s.PersonName = n;
        return;
    case Dimension::Where:
        s.FirmId = i;
        s.FirmName = n;
        return;
    case Dimension::What:
        if (s.ItemLevel == 0) {
            s.Level1Id = i;
            s.Level1Name = n;
        } else if (s.ItemLevel == 1) {
            s.Level2Id = i;
            s.Level2Name = n;
        }
        return;
    }
}

bool downAfterCapture(const ResultsState& s, bool downByStep, bool rowHasData)
{
    // At the first level the id decides alone: -1 stops the drill and any other id allows it, even
    // past downByStep. A row without data never goes down.
    bool down = downByStep;
    // No drilling below the corresponding accounts, nor below any regrouping inside the transfer.
    if (s.ItemLevel == 1)
        down = s.Level1Id != -1;
    return down && rowHasData;
}

// Builds the statement's filter for the picked row from the same state as the grouped query,
// writing "=null" for groups without a value. At category levels 0 and 2 it takes the row's id
// directly.
QString DetailFilterText(const ResultsState& s, const QVariant& id, int kind)
{
    const auto q = [](qint64 v) { return QStringLiteral("'%1'").arg(v); };
    const bool hasId = id.isValid() && !id.isNull();
    QString f;
    if (s.GroupBy == Dimension::Who || s.GroupBy == Dimension::Where) {
        const bool who = s.GroupBy == Dimension::Who;
        const QString& name = who ? s.PersonName : s.FirmName;
        const QString field = who ? QStringLiteral("id_person") : QStringLiteral("id_firm");
        // An empty name is the group without a person or place; otherwise the stored id is used.
        f = name.isEmpty() ? field + QStringLiteral("=null")
                           : field + QLatin1Char('=') + q(who ? s.PersonId : s.FirmId);
        if (s.ItemLevel >= 1)
            f += QStringLiteral(" and level1=") + q(s.Level1Id);
        if (s.ItemLevel == 2)
            f += s.Level2Name.isEmpty() ? QStringLiteral(" and level2=null")
                                        : QStringLiteral(" and level2=") + q(s.Level2Id);
    } else {
        if (s.ItemLevel == 0) {
            f = hasId ? QStringLiteral("level1=") + q(id.toLongLong()) : QStringLiteral("level1=null");
        } else if (s.ItemLevel == 1 && s.Level1Id == -1) {
            f = !s.Level2Name.isEmpty()
                    ? QStringLiteral("ref_account=") + q(s.Level2Id)
                    : QStringLiteral("level1=") + q(s.Level1Id) + QStringLiteral(" and ref_account=null");
        } else if (s.ItemLevel == 1) {
            f = !s.Level2Name.isEmpty()
                    ? QStringLiteral("level2=") + q(s.Level2Id)
                    : QStringLiteral("level1=") + q(s.Level1Id) + QStringLiteral(" and level2=null");
        } else if (hasId) {
            f = QStringLiteral("level3=") + q(id.toLongLong());
        } else if (!s.Level2Name.isEmpty()) {
            f = QStringLiteral("level2=") + q(s.Level2Id) + QStringLiteral(" and level3=null");
        } else {
            // The empty group below the empty second level: the operations the grouped query counts
            // in that row, those of the first-level item with neither a second nor a third level.
            f = QStringLiteral("level1=") + q(s.Level1Id) + QStringLiteral(" and level2=null and level3=null");
        }
        if (s.SideFilter == 1)
            f += s.PersonName.isEmpty() ? QStringLiteral(" and id_person=null ")
                                        : QStringLiteral(" and id_person=") + q(s.PersonId);
        else if (s.SideFilter == 2)
            f += s.FirmName.isEmpty() ? QStringLiteral(" and id_firm=null ")
                                      : QStringLiteral(" and id_firm=") + q(s.FirmId);
    }
    // Uses the same kind mapping as the grouped query, so the statement lists the operations its
    // row summed.
    if (kind == 0)
        f += QStringLiteral(" and kind='1'");
    else if (kind == 1)
        f += QStringLiteral(" and kind='2'");
    return f;
}

} // namespace dorv

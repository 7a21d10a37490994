/*
 * Moves fancier and pigeon lists between the database and CSV files. It writes lists out from the
 * tables or from a grid, and reads files back in two steps. CheckPigeonList and CheckFancierList
 * parse and validate a file without writing anything. They return the rows that passed and one
 * refusal line per faulty line. ReplacePigeonList and AddFanciers then store only those checked
 * rows. FillPigeonGrid puts checked pigeons into a grid before they are saved. Headers are matched
 * by name, not by position, so columns may come in any order.
 */
#include "linking/ListExchange.h"

#include "shell/Backups.h"
#include "shell/Csv.h"
#include "shell/PigeonLists.h"
#include "shell/PigeonValues.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

namespace ListExchange
{

namespace
{
// The column order here is the order files are written in; when a file is read, these names are
// looked up in its header, not assumed by position.
const QStringList kPigeonHeader = {QStringLiteral("Country"), QStringLiteral("Year"),
                                   QStringLiteral("Band"),    QStringLiteral("Colour"),
                                   QStringLiteral("Sex"),     QStringLiteral("El. band")};
const QStringList kFancierHeader = {
    QStringLiteral("Licence"),   QStringLiteral("Name"), QStringLiteral("Address"),
    QStringLiteral("Zip"),       QStringLiteral("City"), QStringLiteral("District"),
    QStringLiteral("Telephone"), QStringLiteral("Fax"),  QStringLiteral("E-mail")};

// A null database value becomes an empty string, so files never hold any marker for a null.
QString text(const QVariant& v)
{
    return NullText(v, QString());
}

// Where each column of the header stands (-1: not there); other spellings a spreadsheet
// user may have typed are taken too.
QList<int> columnsOf(const QStringList& header, const QStringList& wanted,
                     const QHash<QString, QString>& alias)
{
    // For each wanted name, the first header column that matches wins. Matching ignores case and
    // blanks, and alias keys must be lower case: a header "  Chip " becomes "chip", whose alias is
    // "El. band". The result has one entry per wanted name.
    QList<int> at;
    for (const QString& w : wanted) {
        int found = -1;
        for (int i = 0; i < header.size() && found < 0; ++i) {
            const QString h = header.at(i).trimmed().toLower();
            if (h == w.toLower() || alias.value(h) == w)
                found = i;
        }
        at << found;
    }
    return at;
}

bool readRows(const QByteArray& file, QList<Csv::Row>* rows, QStringList* refused,
              Csv::Encoding encoding)
{
    QString error;
    // A failed read gives its own error as the only refusal; an empty file is refused separately,
    // so callers can always read the first row as the header.
    if (!Csv::Read(file, rows, &error, encoding)) {
        *refused << error;
        return false;
    }
    if (rows->isEmpty()) {
        *refused << QStringLiteral("The file is empty.");
        return false;
    }
    return true;
}

} // namespace

QByteArray PigeonListFile(Database& db, int fancierId, QString* error)
{
    QList<QStringList> rows = {kPigeonHeader};
    QSqlQuery q;
    // The order comes from the database dialect's row key, so the file lists pigeons in the order
    // they were stored.
    if (!db.select(q,
                   QStringLiteral("SELECT country, year, band, color, sex, elcode FROM pigeons "
                                  "WHERE fancier = ? ORDER BY %1")
                       .arg(db.dialect().rowKey()),
                   {fancierId}, error))
        return {};
    while (q.next()) {
        // A value Chip::IsChip accepts is written in its normalised form; anything else goes out
        // as stored, so the file can be read back and refused line by line.
        const QString chip = text(q.value(5));
        rows << QStringList{text(q.value(0)), text(q.value(1)),
                            text(q.value(2)), text(q.value(3)),
                            text(q.value(4)), Chip::IsChip(chip) ? Chip::Normalised(chip) : chip};
    }
    return Csv::Write(rows, Csv::LocaleSeparator());
}

QByteArray FancierListFile(Database& db, QString* error)
{
    QList<QStringList> rows = {kFancierHeader};
    QSqlQuery q;
    if (!db.select(q,
                   QStringLiteral("SELECT licence, name, adress, zip, city, district, telephone, "
                                  "fax, email FROM fanciers "
                                  "ORDER BY sort, id"),
                   {}, error))
        return {};
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < 9; ++i)
            row << text(q.value(i));
        rows << row;
    }
    return Csv::Write(rows, Csv::LocaleSeparator());
}

QByteArray PigeonGridFile(const PigeonGrid& grid)
{
    QList<QStringList> rows = {kPigeonHeader};
    // Row 0 is skipped; a row with neither band nor electronic band is an empty entry row and is
    // left out.
    for (int r = 1; r < grid.Rows(); ++r) {
        if (grid.cell(r, PigeonGrid::Band).isEmpty() && grid.cell(r, PigeonGrid::ElBand).isEmpty())
            continue;
        rows << QStringList{grid.cell(r, PigeonGrid::Country),
                            grid.cell(r, PigeonGrid::Year),
                            grid.cell(r, PigeonGrid::Band),
                            grid.cell(r, PigeonGrid::Color),
                            grid.cell(r, PigeonGrid::Sex).trimmed().left(1),
                            grid.cell(r, PigeonGrid::ElBand)};
    }
    return Csv::Write(rows, Csv::LocaleSeparator());
}

void FillPigeonGrid(Database& db, PigeonGrid& grid, const QList<Pigeon>& pigeons)
{
    // Any non-empty sex is shown as this translated word, so the grid keeps only whether the
    // pigeon is female, not the letter read.
    const QString female = Translate(db, 68);
    grid.SetUpPigeonGrid();
    grid.beginBulk();
    // Rows 1 to n take the pigeons and row n+1 gets only its number, as the empty row for a new
    // entry: 3 pigeons need 5 rows.
    grid.SetRows(int(pigeons.size()) + 2);
    for (int i = 0; i < pigeons.size(); ++i) {
        const int r = i + 1;
        const Pigeon& p = pigeons.at(i);
        grid.setCell(r, PigeonGrid::Number, QString::number(r));
        grid.setCell(r, PigeonGrid::Country, p.country);
        grid.setCell(r, PigeonGrid::Year, p.year);
        grid.setCell(r, PigeonGrid::Band, p.band);
        grid.setCell(r, PigeonGrid::Color, p.colour);
        if (!p.sex.isEmpty())
            grid.setCell(r, PigeonGrid::Sex, female);
        grid.setCell(r, PigeonGrid::ElBand, p.elcode);
    }
    grid.setCell(int(pigeons.size()) + 1, PigeonGrid::Number, QString::number(pigeons.size() + 1));
    grid.endBulk();
    // The cursor goes to the last pigeon's row, or to row 1 when the list is empty.
    grid.SetCurrent(qMax(1, int(pigeons.size())), PigeonGrid::Country);
}

Checked<Pigeon> CheckPigeonList(Database& db, int fancierId, const QByteArray& file,
                                bool allowEmpty, Csv::Encoding encoding)
{
    Checked<Pigeon> checked;
    // Counted in the bytes before any line is read into memory.
    const qsizetype lines = qMax(file.count('\n'), file.count('\r'));
    // One line more than MaxPigeons is let through, for the header.
    if (lines > MaxPigeons + 1) {
        checked.refused
            << QStringLiteral(
                   "The file holds about %1 lines; a fancier's list has at most %2 pigeons.")
                   .arg(lines)
                   .arg(MaxPigeons);
        return checked;
    }
    QList<Csv::Row> rows;
    if (!readRows(file, &rows, &checked.refused, encoding))
        return checked;
    const QList<int> at = columnsOf(rows.constFirst().fields, kPigeonHeader,
                                    {{QStringLiteral("color"), QStringLiteral("Colour")},
                                     {QStringLiteral("chip"), QStringLiteral("El. band")},
                                     {QStringLiteral("el. badge"), QStringLiteral("El. band")},
                                     {QStringLiteral("elcode"), QStringLiteral("El. band")}});
    // Only country, year and band must have a column; a missing colour, sex or chip column reads
    // as empty on every line.
    if (at.at(0) < 0 || at.at(1) < 0 || at.at(2) < 0) {
        checked.refused << QStringLiteral(
                               "Line %1: the header names no Country, Year and Band column.")
                               .arg(rows.constFirst().line);
        return checked;
    }
    // The sex mark is the first letter of the translated word for female, in upper case, so it
    // follows the program's language.
    const QString mark = Translate(db, 68).left(1).toUpper();
    static const QRegularExpression country(QStringLiteral("^[A-Z]{1,3}$")),
        year(QStringLiteral("^[0-9]{2}$")), band(QStringLiteral("^[0-9A-Z]{1,10}$")),
        digits(QStringLiteral("^[0-9]+$"));
    // A fancier's list has its bounds: a file far longer is no list of his (and is not read
    // into memory line by line).
    if (rows.size() - 1 > MaxPigeons) {
        checked.refused
            << QStringLiteral(
                   "The file holds %1 lines of pigeons; a fancier's list has at most %2.")
                   .arg(rows.size() - 1)
                   .arg(MaxPigeons);
        return checked;
    }
    QList<PigeonLists::Pigeon> taken;
    QList<Pigeon> rows2; // the lines that passed, as taken
    for (int r = 1; r < rows.size(); ++r) {
        const Csv::Row& row = rows.at(r);
        QStringList faults;
        // Every field is trimmed, and a control character is noted as a fault of the line, not
        // stripped out.
        auto field = [&](int column) {
            const QString value =
                at.at(column) >= 0 ? row.fields.value(at.at(column)).trimmed() : QString();
            if (RemoveControlChars(value) != value)
                faults << QStringLiteral("the %1 holds a control character")
                              .arg(kPigeonHeader.at(column));
            return value;
        };
        Pigeon p{field(0).toUpper(), field(1),           field(2).toUpper(),
                 field(3).toUpper(), field(4).toUpper(), field(5)};
        if (!country.match(p.country).hasMatch())
            faults << QStringLiteral("the country %1 is not 1 to 3 letters").arg(Quoted(p.country));
        if (!year.match(p.year).hasMatch())
            faults << QStringLiteral("the year %1 is not 2 digits").arg(Quoted(p.year));
        if (!band.match(p.band).hasMatch())
            faults << QStringLiteral("the band %1 is not 1 to 10 letters and digits")
                          .arg(Quoted(p.band));
        else if (digits.match(p.band).hasMatch())
            p.band = p.band.rightJustified(10, QLatin1Char('0')); // as the grid completes a band
        if (p.colour.size() > 4)
            faults << QStringLiteral("the colour %1 is longer than 4 characters")
                          .arg(Quoted(p.colour));
        if (!p.sex.isEmpty() && p.sex != mark)
            faults << QStringLiteral("the sex %1 is not %2 or empty").arg(Quoted(p.sex), mark);
        const QString notChip = Chip::Refusal(p.elcode);
        if (!notChip.isEmpty())
            faults << notChip;
        // The chip is normalised even when faulty, but a faulty line is dropped anyway, so only
        // passing lines carry the normalised form.
        p.elcode = Chip::Normalised(p.elcode);
        if (!faults.isEmpty()) {
            checked.refused << QStringLiteral("Line %1: %2.")
                                   .arg(row.line)
                                   .arg(faults.join(QStringLiteral("; ")));
            continue;
        }
        // rows2 and taken are filled together, so a fault's row index from PigeonLists::Check
        // points at the same pigeon in rows2.
        rows2 << p;
        taken << PigeonLists::Pigeon{p.country,
                                     p.year,
                                     p.band,
                                     p.sex,
                                     p.elcode,
                                     {},
                                     QStringLiteral("line %1").arg(row.line)};
    }
    // A band or a chip twice, a chip another fancier's pigeon carries: as every list is checked.
    const QList<PigeonLists::Fault> faults =
        PigeonLists::Check(db, PigeonLists::Table::Plomar(), fancierId, &taken);
    QSet<int> faulty;
    for (const PigeonLists::Fault& fault : faults) {
        checked.refused << fault.text + QLatin1Char('.');
        faulty.insert(fault.row);
    }
    // A pigeon named by any list fault is left out, and the other passing pigeons are kept.
    for (int i = 0; i < rows2.size(); ++i) {
        if (!faulty.contains(i))
            checked.rows << rows2.at(i);
    }
    // An empty result is refused only when nothing else was refused and the caller did not allow
    // an empty list.
    if (checked.refused.isEmpty() && checked.rows.isEmpty() && !allowEmpty)
        checked.refused << QStringLiteral(
            "The file holds no pigeon (a header only, or lines this program cannot read); "
            "an empty list is stored only when it is asked for.");
    return checked;
}

Checked<Fancier> CheckFancierList(Database& db, const QByteArray& file, Csv::Encoding encoding)
{
    Checked<Fancier> checked;
    QList<Csv::Row> rows;
    if (!readRows(file, &rows, &checked.refused, encoding))
        return checked;
    const QList<int> at = columnsOf(rows.constFirst().fields, kFancierHeader,
                                    {{QStringLiteral("license"), QStringLiteral("Licence")},
                                     {QStringLiteral("adress"), QStringLiteral("Address")},
                                     {QStringLiteral("email"), QStringLiteral("E-mail")}});
    // Only licence and name must have a column; the other seven read as empty when missing.
    if (at.at(0) < 0 || at.at(1) < 0) {
        checked.refused << QStringLiteral("Line %1: the header names no Licence and Name column.")
                               .arg(rows.constFirst().line);
        return checked;
    }
    QSet<QString> stored;
    {
        QSqlQuery q;
        // The stored licences are read once; if the query fails the set stays empty and only the
        // file's own duplicates are found.
        if (db.select(q, QStringLiteral("SELECT licence FROM fanciers"))) {
            while (q.next())
                stored.insert(text(q.value(0)));
        }
    }
    QHash<QString, int> seen;

    for (int r = 1; r < rows.size(); ++r) {
        const Csv::Row& row = rows.at(r);
        QStringList f;
        QStringList faults;
        for (int c = 0; c < kFancierHeader.size(); ++c) {
            const QString value = at.at(c) >= 0 ? row.fields.value(at.at(c)).trimmed() : QString();
            if (RemoveControlChars(value) != value)
                faults
                    << QStringLiteral("the %1 holds a control character").arg(kFancierHeader.at(c));
            // The length limit applies to each of the nine fields alike, licence and name
            // included.
            if (value.size() > MaxFieldLength)
                faults << QStringLiteral("the %1 is longer than %2 characters")
                              .arg(kFancierHeader.at(c))
                              .arg(MaxFieldLength);
            f << value;
        }
        const Fancier fancier{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
        if (fancier.licence.isEmpty() || !Licence::IsValid(fancier.licence))
            faults << QStringLiteral("the licence %1 is not %2 digits")
                          .arg(Quoted(fancier.licence))
                          .arg(Licence::Digits);
        if (fancier.name.isEmpty())
            faults << QStringLiteral("there is no name");
        // Duplicates are looked for only on lines with no other fault. seen holds only accepted
        // lines, so a licence is reported with the line of its first accepted use.
        if (faults.isEmpty() && seen.contains(fancier.licence))
            faults << QStringLiteral("the licence %1 is on line %2 already")
                          .arg(fancier.licence)
                          .arg(seen.value(fancier.licence));
        if (faults.isEmpty() && stored.contains(fancier.licence))
            faults << QStringLiteral("a fancier with the licence %1 is stored already")
                          .arg(fancier.licence);
        if (!faults.isEmpty()) {
            checked.refused << QStringLiteral("Line %1: %2.")
                                   .arg(row.line)
                                   .arg(faults.join(QStringLiteral("; ")));
            continue;
        }
        // seen and the checked rows grow together, so every accepted licence appears once in the
        // result.
        seen.insert(fancier.licence, row.line);
        checked.rows << fancier;
    }
    return checked;
}

Status ReplacePigeonList(Database& db, int fancierId, const QList<Pigeon>& pigeons)
{
    QString made;
    // The backup is taken before anything changes, and a failed backup returns its status with
    // nothing replaced.
    const Status copied =
        Backups::AutomaticBackup(db, QStringLiteral("import"), &made, Backups::Scope::OneFancier);
    if (!copied)
        return copied;
    QList<PigeonLists::Pigeon> rows;
    for (int i = 0; i < pigeons.size(); ++i) {
        const Pigeon& p = pigeons.at(i);
        rows << PigeonLists::Pigeon{
            p.country,
            p.year,
            p.band,
            p.sex,
            p.elcode,
            {{QStringLiteral("color"), NullText(p.colour, QStringLiteral("    "))}},
            QStringLiteral("pigeon %1 of the file").arg(i + 1)};
    }
    const Status done = PigeonLists::Replace(db, PigeonLists::Table::Plomar(), fancierId, rows);
    // When the replace fails, the backup made for it is discarded.
    if (!done)
        Backups::Discard(made);
    return done;
}

Status AddFanciers(Database& db, const QList<Fancier>& fanciers)
{
    if (!db.transaction())
        return Status::failure(db.lastError());
    Status step = Status::success();
    // The loop stops at the first failed insert, and db.finish gets that status to end the
    // transaction begun above.
    for (int i = 0; step && i < fanciers.size(); ++i) {
        const Fancier& f = fanciers.at(i);
        // Empty optional fields are stored as one blank.
        auto stored = [](const QString& v) { return NullText(v, QStringLiteral(" ")); };
        step = db.exec(QStringLiteral("INSERT INTO fanciers (licence, name, adress, zip, city, "
                                      "district, telephone, fax, email, "
                                      "sort, actief) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {f.licence, f.name, stored(f.address), stored(f.zip), stored(f.city),
                        stored(f.district), stored(f.telephone), stored(f.fax), stored(f.email),
                        NullText(RemoveSpaces(f.name.toUpper()), QStringLiteral(" ")), true});
        // A unique violation here means the licence was stored after CheckFancierList read the
        // stored licences; its message names the licence in place of the database error.
        if (!step && db.uniqueViolation())
            step = Status::failure(
                QStringLiteral("The licence %1 is stored already (another PC added it meanwhile).")
                    .arg(f.licence));
    }
    return db.finish(step);
}

} // namespace ListExchange

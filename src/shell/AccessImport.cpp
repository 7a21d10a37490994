/*
 * Copies the tables of an older program's file, read through a TableSource, into an empty database
 * of this program, and builds a Report of what matched and what did not. Import refuses a database
 * whose own table has any row, makes an automatic copy, then works in one transaction: it drops
 * the indexes the rows would slow or break, fills each named table by matching field names with
 * key, converting values with convert and batching rows through a BulkInsert, and rebuilds the
 * indexes at the end. Report::summary turns the collected lists into text for the user. Any
 * failing step rolls back, discards the copy and empties the report.
 */
#include "shell/AccessImport.h"

#include "shell/PigeonValues.h"

#include "shell/ClubSchema.h"

#include "shell/Backups.h"
#include "shell/ValueText.h"

#include <QSqlField>
#include <QSqlRecord>

namespace AccessImport
{

QStringList PlomarTables()
{
    return {QStringLiteral("fanciers"), QStringLiteral("pigeons"),   QStringLiteral("backup"),
            QStringLiteral("settings"), QStringLiteral("badges"),    QStringLiteral("combine"),
            QStringLiteral("language"), QStringLiteral("pclanguage")};
}

// Neither "fanciers" nor "pigeons" is in this list, so for it Import skips the licence and
// pigeons_fancier index steps and drops and rebuilds only the chip index of ringen.
QStringList KorvaneTables()
{
    return {QStringLiteral("liefhebber"), QStringLiteral("ringen"), QStringLiteral("badges"),
            QStringLiteral("combine"), QStringLiteral("taal")};
}

// One line per imported table, with its row count from Counted and any missing or unread fields,
// then one line per non-empty list. A report with nothing in it gives an empty string.
QString Report::summary() const
{
    QStringList lines;
    for (const TableReport& t : tables) {
        QString line = QStringLiteral("%1: %2").arg(
            t.table, Counted(t.rows, QStringLiteral("row"), QStringLiteral("rows")));
        if (!t.missingFields.isEmpty())
            line += QStringLiteral("; not in the file, left empty: %1")
                        .arg(t.missingFields.join(QStringLiteral(", ")));
        if (!t.unknownFields.isEmpty())
            line +=
                QStringLiteral("; not read: %1").arg(t.unknownFields.join(QStringLiteral(", ")));
        lines << line;
    }
    if (!missingTables.isEmpty())
        lines << QStringLiteral("Not in the file, left as they were: %1")
                     .arg(missingTables.join(QStringLiteral(", ")));
    if (!notChips.isEmpty())
        lines << QStringLiteral("El. bands that are no chip (8 hexadecimal digits): %1 (kept as "
                                "they were; a save of "
                                "their fancier's list asks for them to be mended).")
                     .arg(notChips.join(QStringLiteral(", ")));
    if (!sharedChips.isEmpty())
        lines << QStringLiteral("El. bands on more than one pigeon: %1.")
                     .arg(sharedChips.join(QStringLiteral(", ")));
    if (!sharedLicences.isEmpty())
        lines << QStringLiteral("Licences held by more than one fancier: %1 (the fancier window "
                                "wants a licence of "
                                "each fancier's own when he is saved).")
                     .arg(sharedLicences.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

namespace
{
// Names are compared after trimming and upper-casing, so " Ringen " in the file meets "ringen"
// here.
QString key(const QString& name)
{
    return name.trimmed().toUpper();
}

// The file's text as the field's type wants it; false when it is not such a value.
bool convert(const QVariant& value, QMetaType type, QVariant* out)
{
    // A null value stays null for every type and is never a failure. A row shorter than the file's
    // column list gives an invalid QVariant here, which also counts as null.
    if (value.isNull()) {
        *out = QVariant();
        return true;
    }
    const int wanted = type.id();
    // Text fields, and fields of unknown type, keep the value untrimmed; only the other types are
    // trimmed before they are parsed.
    if (wanted == QMetaType::QString || wanted == QMetaType::UnknownType) {
        *out = value.typeId() == QMetaType::QString ? value
                                                    : QVariant(value.toString()); // spaces and all
        return true;
    }
    const QString text = value.toString().trimmed();
    bool ok = true;
    switch (wanted) {
    // Accepts 1, 0, -1, true and false in any case, with -1 true like 1. Any other text, such as
    // "yes", fails, while out is still set to false.
    case QMetaType::Bool: {
        const QString t = text.toLower();
        ok = t == QLatin1String("1") || t == QLatin1String("0") || t == QLatin1String("-1") ||
             t == QLatin1String("true") || t == QLatin1String("false");
        *out = t == QLatin1String("1") || t == QLatin1String("-1") || t == QLatin1String("true");
        break;
    }
    // Every integer width parses as a 64-bit number: " 42 " gives 42, and "4.5" fails.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        *out = text.toLongLong(&ok);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        *out = text.toDouble(&ok);
        break;
    default:
        *out = value.toString(); // texts as they are, spaces and all
        break;
    }
    return ok;
}
} // namespace

Status Import(TableSource& source, Database& db, const QStringList& tables, const QString& ownTable,
              Report* report, const std::function<void(const QString&, int)>& progress)
{
    *report = Report();
    // The check comes before the backup and the transaction, so a refused import writes nothing.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(ownTable)).toInt() > 0)
        return Status::failure(
            QStringLiteral(
                "The database %1 holds fanciers already: an import fills a new database.")
                .arg(db.describe()));
    // File tables are looked up by key, so their case in the file does not matter. Of two names
    // with the same key, the one listed last wins.
    QHash<QString, QString> sourceTables;
    for (const QString& t : source.tables())
        sourceTables.insert(key(t), t);
    QString made;
    // The copy is made before the transaction opens, and every later failure removes it again
    // through made.
    const Status copied = Backups::AutomaticBackup(db, QStringLiteral("import"), &made);
    if (!copied)
        return copied;
    if (!db.transaction()) {
        Backups::Discard(made);
        return Status::failure(db.lastError());
    }
    // The older program let two fanciers share a licence: they come over as they are.
    const bool fanciers = tables.contains(QStringLiteral("fanciers"));
    // step carries the first failure: each later statement runs only while it still holds success.
    Status step = fanciers ? db.exec(QStringLiteral("DROP INDEX IF EXISTS fanciers_licence"))
                           : Status::success();
    // An index is quicker made once over all rows than kept up row by row.
    const bool pigeons = tables.contains(QStringLiteral("pigeons"));
    if (step && pigeons)
        step = db.exec(QStringLiteral("DROP INDEX IF EXISTS pigeons_fancier"));
    // The chip index of either program's pigeon table: its table, chip and owner fields.
    struct ChipIndex {
        QString table, chip, owner;
    };
    QList<ChipIndex> chipIndexes;
    // Only the chip indexes of tables being imported are listed, so the rebuild at the end touches
    // no other table.
    for (const ChipIndex& c :
         {ChipIndex{QStringLiteral("pigeons"), QStringLiteral("elcode"), QStringLiteral("fancier")},
          ChipIndex{QStringLiteral("ringen"), QStringLiteral("elbadge"),
                    QStringLiteral("liefhebber")}}) {
        if (tables.contains(c.table))
            chipIndexes << c;
    }
    for (const ChipIndex& c : chipIndexes) {
        if (step)
            step = db.exec(QStringLiteral("DROP INDEX IF EXISTS %1_chip").arg(c.table));
    }
    for (const QString& table : tables) {
        if (!step)
            break;
        // A listed table the file lacks is reported and skipped; the rows already in it are not
        // deleted.
        if (!sourceTables.contains(key(table))) {
            report->missingTables << table;
            continue;
        }
        TableReport t;
        t.table = table;
        t.source = sourceTables.value(key(table));
        const QStringList theirs = source.columns(t.source);
        const QSqlRecord ours = db.handle().record(table);
        QStringList names;
        QList<int> from;
        QList<QMetaType> types;
        int chipColumn = -1; // a chip is stored as every way in stores it: in capitals
        // For each of our fields the first file column with the same key is taken. names, from and
        // types stay parallel, one entry per matched field, so chipColumn is a position in those
        // lists, not in ours.
        for (int i = 0; i < ours.count(); ++i) {
            int at = -1;
            for (int c = 0; c < theirs.size() && at < 0; ++c)
                at = key(theirs.at(c)) == key(ours.fieldName(i)) ? c : -1;
            if (at < 0) {
                t.missingFields << ours.fieldName(i);
                continue;
            }
            names << db.dialect().id(ours.fieldName(i).toLower());
            if (ours.fieldName(i).compare(QLatin1String("elcode"), Qt::CaseInsensitive) == 0 ||
                ours.fieldName(i).compare(QLatin1String("elbadge"), Qt::CaseInsensitive) == 0)
                chipColumn = int(from.size());
            from << at;
            types << ours.field(i).metaType();
        }
        // Unknown columns are kept trimmed for the report only; their values are never read.
        for (const QString& c : theirs) {
            bool known = false;
            for (int i = 0; i < ours.count() && !known; ++i)
                known = key(ours.fieldName(i)) == key(c);
            if (!known)
                t.unknownFields << c.trimmed();
        }
        // The table is emptied even when no field matched; such a table is reported with zero rows
        // and nothing inserted.
        step = db.exec(
            QStringLiteral("DELETE FROM %1").arg(table)); // a new database's defaults make way
        if (!step || names.isEmpty()) {
            report->tables << t;
            continue;
        }
        BulkInsert insert(db, table, names);
        QString error;
        const bool read = source.rows(
            t.source,
            [&](const QVariantList& row) {
                QVariantList values;
                for (int i = 0; i < from.size(); ++i) {
                    QVariant v;
                    // A value that does not convert stops the reading: the callback returns false,
                    // and step names the file's table, the row counted from 1, and the file's
                    // field name.
                    if (!convert(row.value(from.at(i)), types.at(i), &v)) {
                        step = Status::failure(
                            QStringLiteral("Table %1, row %2: the field %3 holds \"%4\", which it "
                                           "cannot take.")
                                .arg(t.source)
                                .arg(t.rows + 1)
                                .arg(theirs.at(from.at(i)), row.value(from.at(i)).toString()));
                        return false;
                    }
                    values << v;
                }
                // A chip is stored normalised. Blank values are passed over silently. Other values
                // are listed in notChips, at most 20 of them, and a value that comes back is
                // listed again.
                if (chipColumn >= 0) {
                    const QString chip = values.at(chipColumn).toString();
                    if (Chip::IsChip(chip))
                        values[chipColumn] = Chip::Normalised(chip);
                    else if (!Chip::IsBlank(chip) && report->notChips.size() < 20)
                        report->notChips << chip.trimmed();
                }
                step = insert.add(values);
                if (!step)
                    return false;
                ++t.rows;
                // Progress comes every 500 rows, and once more after the table with its final
                // count.
                if (progress && t.rows % 500 == 0)
                    progress(table, t.rows);
                return true;
            },
            &error);
        // The source's own error is used only when the callback did not fail, since step then
        // already holds the row's message.
        if (step && !read)
            step = Status::failure(error);
        if (step)
            step = insert.finish();
        if (progress)
            progress(table, t.rows);
        report->tables << t;
    }
    // When every listed table is missing from the file, report->tables stays empty and the whole
    // import fails.
    if (step && report->tables.isEmpty())
        step = Status::failure(QStringLiteral("the file holds none of this program's tables (%1).")
                                   .arg(source.tables().join(QStringLiteral(", "))));
    if (step && pigeons)
        step = db.exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS pigeons_fancier ON pigeons (fancier)"));
    for (const ChipIndex& c : chipIndexes) {
        if (step)
            step = ClubSchema::EnsureChipIndex(db, c.table, c.chip, c.owner);
        QSqlQuery q;
        // sharedChips is filled from the first chip table that has any duplicates, at most 20 of
        // them. Only values whose trimmed length is 8 are compared, in capitals.
        if (step && report->sharedChips.isEmpty() &&
            db.select(q, QStringLiteral("SELECT upper(trim(%1)) FROM %2 WHERE length(trim(%1)) = 8 "
                                        "GROUP BY upper(trim(%1)) "
                                        "HAVING count(*) > 1 ORDER BY 1 LIMIT 20")
                             .arg(c.chip, c.table))) {
            while (q.next())
                report->sharedChips << q.value(0).toString();
        }
    }
    // Shared licences are listed first. EnsureLicenceIndex leaves out the unique index while any
    // remain, so the import itself never fails on them.
    if (step && fanciers) {
        report->sharedLicences = ClubSchema::SharedLicences(db);
        step = ClubSchema::EnsureLicenceIndex(db);
    }
    // A server's counters go on after the ids that came over.
    if (step && db.location().kind == DatabaseLocation::Kind::Postgres) {
        for (const QString& table : tables) {
            if (step && db.fieldNames(table).contains(QStringLiteral("id"), Qt::CaseInsensitive) &&
                db.scalar(QStringLiteral("SELECT pg_get_serial_sequence(?, 'id')"), {table})
                    .isValid() &&
                !db.scalar(QStringLiteral("SELECT pg_get_serial_sequence(?, 'id')"), {table})
                     .isNull())
                step = db.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'id'), "
                                              "coalesce(max(id), 0) + 1, false) FROM %1")
                                   .arg(table),
                               {table});
        }
    }
    // The message is taken before the rollback, from step or, when the commit failed, from
    // db.lastError. The report is cleared so a caller shows no partial counts.
    if (!step || !db.commit()) {
        const QString why = step ? db.lastError() : step.message;
        db.rollback();
        Backups::Discard(made);
        *report = Report();
        return Status::failure(QStringLiteral("Nothing was imported: ") + why);
    }
    return Status::success();
}

} // namespace AccessImport

/*
 * Builds the two fixed sets of table names, field names and screen-text numbers that the transfer
 * window switches between, one per program. Each accessor fills its set once, in a lambda that
 * initialises a function-local static on the first call, and then hands out the same object by
 * reference for the rest of the run. The two sets differ in their flags as well as their strings:
 * Plomar's keeps the name key and has a volring field, while Korvane's sets korvane and a
 * default-country text.
 */
#include "transfer/TransferNames.h"

const TransferNames& TransferNames::Plomar()
{
    // The lambda runs on the first call only, so every reference returned by this accessor points
    // at one object that lives until the program ends.
    static const TransferNames names = [] {
        TransferNames n;
        n.fancierTable = QStringLiteral("fanciers");
        n.fancierOrder = QStringLiteral("sort");
        n.name = QStringLiteral("name");
        n.address = QStringLiteral("adress");
        n.town = QStringLiteral("city");
        n.licence = QStringLiteral("licence");
        n.pigeonTable = QStringLiteral("pigeons");
        n.owner = QStringLiteral("fancier");
        n.country = QStringLiteral("country");
        n.year = QStringLiteral("year");
        n.band = QStringLiteral("band");
        n.sex = QStringLiteral("sex");
        n.elcode = QStringLiteral("elcode");
        // Only this set names a volring field; Korvane's leaves it empty.
        n.volring = QStringLiteral("volring");
        // Only this set sets keepsNameKey.
        n.keepsNameKey = true;
        n.textLinked = 82;
        n.textSexMark = 68;     // what the linking window shows and the clock gets
        n.textNameNeeded = 0;   // Save is not offered here: the fancier window saves
        n.textNotFound[0] = 25; // the fancier window's words for a search without result
        n.textNotFound[1] = 26;
        n.textDeleteQuestion = 69;
        n.textFourthMember = 83;
        n.frames = {1, 73, 66, 74};
        n.check = 74;
        n.fancierButtons = {75, 76, 19, 20, 6, 77, 21};
        // The fourth entry is filled here; Korvane's set puts 0 in that place.
        n.transferButtons = {49, 48, 27, 6};
        n.combineButtons = {78, 79, 80};
        n.fieldLabels = {9, 10, 16, 8};
        n.antennaLabel = 19;
        n.verifyCheck = 89;
        n.badgeColumn = 73;
        n.combineColumn = 9;
        n.pigeonColumns = {35, 36, 37, 39, 38};
        return n;
    }();
    return names;
}

const TransferNames& TransferNames::Korvane()
{
    static const TransferNames names = [] {
        TransferNames n;
        n.fancierTable = QStringLiteral("liefhebber");
        n.fancierOrder = QStringLiteral("naam");
        // Here the fancier list is ordered by the name field itself, whereas Plomar's set orders
        // by its own "sort" field.
        n.name = QStringLiteral("naam");
        n.address = QStringLiteral("adres");
        n.town = QStringLiteral("gemeente");
        n.licence = QStringLiteral("licentie");
        n.pigeonTable = QStringLiteral("ringen");
        // The owner field has the same name as the fancier table in this set.
        n.owner = QStringLiteral("liefhebber");
        n.country = QStringLiteral("land");
        n.year = QStringLiteral("jaar");
        n.band = QStringLiteral("ring");
        n.sex = QStringLiteral("geslacht");
        n.elcode = QStringLiteral("elbadge");
        // This flag also makes lists() return PigeonLists::Table::Korvane() instead of the Plomar
        // table.
        n.korvane = true;
        n.textLinked = 47;
        n.textSexMark = 30;
        n.textNameNeeded = 37;
        n.textNotFound[0] = 50;
        n.textNotFound[1] = 51;
        n.textDeleteQuestion = 36;
        n.textFourthMember = 42;
        // Only this set gives a default-country text; Plomar's keeps 0.
        n.textDefaultCountry = 31;
        n.frames = {15, 4, 43, 9};
        n.check = 8;
        n.fancierButtons = {25, 23, 22, 26, 14, 27, 12};
        n.transferButtons = {17, 18, 6, 0};
        n.combineButtons = {44, 45, 46};
        n.fieldLabels = {21, 1, 7, 20};
        n.antennaLabel = 19;
        n.verifyCheck = 52;
        n.badgeColumn = 3;
        n.combineColumn = 21;
        n.pigeonColumns = {11, 29, 16, 13, 28};
        return n;
    }();
    return names;
}

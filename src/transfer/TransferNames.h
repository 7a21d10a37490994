#pragma once

#include "shell/PigeonLists.h"

#include <QString>
#include <array>

// What differs between the two programs that share the transfer window: the names of their
// database tables and fields, and the numbers of their screen texts.
struct TransferNames {
    // fancier table and its fields
    QString fancierTable, fancierOrder, name, address, town, licence;
    // pigeon table and its fields; volring is empty where the table has none
    QString pigeonTable, owner, country, year, band, sex, elcode, volring;
    // PLOMAR writes the name key and the active mark too, so its own windows find the fancier
    bool keepsNameKey = false;
    // Korvane's Delete removes the fancier's pigeons with him; it also fills the sex cell
    // from the band's first character when a band is entered
    bool korvane = false;

    // screen texts
    int textLinked = 0;       // "Linked pigeons"
    int textSexMark = 0;      // its first character is the sex mark
    int textNameNeeded = 0;   // Save without a name
    int textNotFound[2] = {}; // around the text a search did not find
    int textDeleteQuestion = 0;
    int textFourthMember = 0;
    int textDefaultCountry = 0; // Korvane: the first entry's country (first two characters)

    // captions: frames, check box, fancier buttons, transfer buttons, combine buttons,
    // the four field labels, the antenna label, badge and combine column, pigeon columns
    std::array<int, 4> frames{};
    int check = 0;
    std::array<int, 7> fancierButtons{};
    std::array<int, 4> transferButtons{}; // index 3: PLOMAR's Exit, 0 in Korvane
    std::array<int, 3> combineButtons{};
    std::array<int, 4> fieldLabels{}; // name, address, town, licence
    int antennaLabel = 0;
    int verifyCheck = 0; // "Check the clock's list afterwards"
    int badgeColumn = 0, combineColumn = 0;
    std::array<int, 5> pigeonColumns{};

    // The pigeon table as the list door knows it.
    const PigeonLists::Table& lists() const
    {
        return korvane ? PigeonLists::Table::Korvane() : PigeonLists::Table::Plomar();
    }

    static const TransferNames& Plomar();
    static const TransferNames& Korvane();
};
